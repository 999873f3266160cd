#include "settings/current_folder.h"

#include "platform/directory.h"
#include "platform/exceptions.h"

namespace tarnwick {

CurrentFolderAccess ProcessCurrentFolder() {
    return {[]() -> std::string {
                try {
                    return SystemDirectory().Current();
                } catch (const Exception&) {
                    return "";
                }
            },
            [](const std::string& folder) {
                // The result is not looked at: a folder that went away stays gone.
                try {
                    SystemDirectory().SetCurrent(folder);
                } catch (const Exception&) {
                }
            }};
}

}  // namespace tarnwick
