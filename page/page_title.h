#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The title proposed for a folder's page: "FILE LIST of &quot" + folder + "/&quot", the
// folder HTML-escaped (a folder name may hold "<" or "&"). The root "/" gives
// "FILE LIST of &quot//&quot".
std::string DefaultPageTitle(std::string_view folder);

}  // namespace tarnwick
