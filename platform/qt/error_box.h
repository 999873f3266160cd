#pragma once

#include <exception>
#include <string>

#include "platform/exceptions.h"

class QWidget;

namespace tarnwick {

// The error box: caption "Tarnwick", critical icon, one OK button, the message with
// "." appended. Modal over the application's windows.
void ShowErrorBox(const std::string& message);

// Runs one event handler's body. Nothing may cross Qt's event loop as an exception, so
// anything thrown is shown in the error box and the window stays usable.
template <class Body>
void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (const Exception& error) {
        ShowErrorBox(error.Message());
    } catch (const std::exception& error) {
        ShowErrorBox(error.what());
    } catch (...) {
        ShowErrorBox("I/O ｴﾗｰ (0)");
    }
}

}  // namespace tarnwick
