// Desktop composition: extending a window's frame into its client area (the "glass" that
// Windows paints over the black parts of a window). Only Windows has it; elsewhere the calls
// do nothing and say so by their result.
//
// The function is looked up in the system's composition library at run time, so a Windows
// without desktop composition runs the program as well. Every failure (the library or the
// function missing, the call failing) comes back as false and nothing else happens.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>

namespace tez::dwm {

// The frame's width on each side, in pixels, as the composition call takes it.
struct Margins {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// Whether this platform may compose a glass frame at all (Windows, or an implementation a
// test installed). A caller paints the window black only then, since only the composition
// turns black into glass.
bool supported();

// Extends the frame of the native window `window` (its handle) by `margins`. False when the
// platform has no composition, the function cannot be found or the call fails.
bool extendFrameIntoClientArea(quintptr window, const Margins &margins);

// Tests: an implementation in place of the platform's (an empty function restores it).
using Implementation = std::function<bool(quintptr window, const Margins &margins)>;
void setImplementation(Implementation impl);

} // namespace tez::dwm
