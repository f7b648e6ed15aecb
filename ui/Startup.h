// Start-up of the workbench: the About window as a splash screen while MainWindow is
// loaded hidden, then MainWindow.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelvo {

class MainWindow;
class AboutWindow;

inline constexpr std::chrono::milliseconds kSplashTime{3000};

// Shows `about` as the splash, loads MainWindow without showing it, waits until at
// least `splashTime` has passed on a monotonic clock since the splash was shown
// (the loading counts towards it; no window events are processed meanwhile),
// then takes the splash away, gives the About window its caption and OK button
// back and shows MainWindow. `whileLoaded` runs once MainWindow is loaded, before the wait.
std::unique_ptr<MainWindow> StartWorkbench(AboutWindow& about, std::chrono::milliseconds splashTime = kSplashTime,
                            const std::function<void(MainWindow&)>& whileLoaded = {});

}  // namespace zelvo
