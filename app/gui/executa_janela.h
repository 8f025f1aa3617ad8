#pragma once

namespace tavo {

// The program with its window: the settings and services, the start-up,
// then the window until it closes or the program is ended. Needs a
// QApplication. Returns the exit status.
int ExecutaJanela();

}  // namespace tavo
