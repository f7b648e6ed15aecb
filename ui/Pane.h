// The two buffers the windows show side by side or one above the other.
#pragma once

#include <QString>
#include <array>
#include <cstddef>

namespace zelvo {

enum class Pane { Source, Target };
inline constexpr std::array<Pane, 2> kPanes = {Pane::Source, Pane::Target};

constexpr std::size_t IndexOf(Pane pane) { return pane == Pane::Source ? 0 : 1; }
constexpr Pane OtherPane(Pane pane) { return pane == Pane::Source ? Pane::Target : Pane::Source; }
// The workbench numbers the panes 0 (Source) and 1 (Target).
constexpr Pane PaneOf(int index) { return index == 0 ? Pane::Source : Pane::Target; }
inline QString PaneName(Pane pane) { return pane == Pane::Source ? QStringLiteral("Source") : QStringLiteral("Target"); }

}  // namespace zelvo
