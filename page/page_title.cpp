#include "page/page_title.h"

#include "page/html_escape.h"

namespace tarnwick {

std::string DefaultPageTitle(std::string_view folder) {
    return "FILE LIST of &quot" + EscapeHtml(folder) + "/&quot";
}

}  // namespace tarnwick
