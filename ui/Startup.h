// Start-up of the workbench: the About window as a splash screen while Form1 is
// loaded hidden, then Form1.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelvo {

class Form1;
class frmAbout;

inline constexpr std::chrono::milliseconds kSplashTime{3000};

// Shows `about` as the splash, loads Form1 without showing it, waits until at
// least `splashTime` has passed on a monotonic clock since the splash was shown
// (the loading counts towards it; no window events are processed meanwhile),
// then takes the splash away, gives the About window its caption and OK button
// back and shows Form1. `whileLoaded` runs once Form1 is loaded, before the wait.
std::unique_ptr<Form1> Main(frmAbout& about, std::chrono::milliseconds splashTime = kSplashTime,
                            const std::function<void(Form1&)>& whileLoaded = {});

}  // namespace zelvo
