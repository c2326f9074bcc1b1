// Widget tests on a headless screen: a key script typed as the user would, and the screen as it
// was each time a key was read (the moment before the widget acted on it).
#pragma once

#include "widgets/widgets_support.h"

#include <string>
#include <vector>

// Screens taken as keys are delivered: shots()[i] is the screen while key i + 1 was awaited.
std::vector<std::string>& shots();

class ScreenTest : public WidgetTest {
  protected:
    // Boots the machine with the key script (README syntax) and opens the screen.
    void start(const char* keys, const char* mouse = "off");
    void TearDown() override;
};
