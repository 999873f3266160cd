#pragma once

namespace tarnwick {

class TForm1;

// What a screen reader finds of the program on the accessibility bus: the main window as
// a frame, the tool bar as one, each picture button by its caption with its status text
// as description, the choosers and name lists by their labels, and the status bar by
// the text it shows. The names are the layout's own texts, never copies of them.
void MakeAccessible(TForm1& window);

// The program's own interfaces for the bus; once, before the first window is built.
void InstallAccessibleInterfaces();

}  // namespace tarnwick
