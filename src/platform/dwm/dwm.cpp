/*
 * Sends the frame request to an installed implementation if there is one, otherwise to the
 * system's function on Windows. The support query looks at the same slot, where an empty function
 * means the platform's own way. The slot has no lock, so set it while no other thread calls in.
 */
#include "platform/dwm/dwm.h"

#ifdef Q_OS_WIN
#include <QLibrary>
#endif

namespace tez::dwm {

namespace {

Implementation &installed() {
    static Implementation impl;
    return impl;
}

#ifdef Q_OS_WIN
// The composition call: a window handle and four 32-bit margins, an HRESULT back.
struct RawMargins {
    std::int32_t cxLeftWidth;
    std::int32_t cxRightWidth;
    std::int32_t cyTopHeight;
    std::int32_t cyBottomHeight;
};
using ExtendFrame = long(__stdcall *)(void *window, const RawMargins *margins);

bool platformExtend(quintptr window, const Margins &m) {
    try {
        static QLibrary library(QStringLiteral("dwmapi"));
        auto fn = reinterpret_cast<ExtendFrame>(library.resolve("DwmExtendFrameIntoClientArea"));
        if (!fn || !window)
            return false;
        // Filled by position, so the order left, right, top, bottom must match the struct.
        const RawMargins raw{m.left, m.right, m.top, m.bottom};
        // An HRESULT reports failure as a negative number; zero and above is success.
        return fn(reinterpret_cast<void *>(window), &raw) >= 0;
    } catch (...) {
        return false;
    }
}
#endif

} // namespace

bool supported() {
    if (installed())
        return true;
#ifdef Q_OS_WIN
    // The library is not tried here, so the extend call can still return false.
    return true;
#else
    return false;
#endif
}

bool extendFrameIntoClientArea(quintptr window, const Margins &margins) {
    try {
        if (const Implementation &impl = installed())
            return impl(window, margins);
#ifdef Q_OS_WIN
        return platformExtend(window, margins);
#else
        Q_UNUSED(window);
        Q_UNUSED(margins);
        return false;
#endif
    } catch (...) {
        return false;
    }
}

void setImplementation(Implementation impl) { installed() = std::move(impl); }

} // namespace tez::dwm
