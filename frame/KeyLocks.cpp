/*
 * Decides where the status bar reads the lock-key states. On an X11 build whose Qt has xcb
 * support, and when the application runs on X11 with the keyboard extension present, it reads the
 * server's named indicators; in every other case it returns a source whose read always yields
 * nothing.
 */
#include "frame/KeyLocks.h"

#include <QtGui/qtguiglobal.h>
#include <QGuiApplication>

#if defined(RVX_HAVE_X11) && !QT_CONFIG(xcb)
#undef RVX_HAVE_X11
#endif
#ifdef RVX_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace {

class UnknownKeyLocks : public KeyLockSource {
public:
    // Always empty, so the status bar gets nothing to show for the locks.
    std::optional<KeyLocks> read() override { return std::nullopt; }
};

#ifdef RVX_HAVE_X11
// Asks the server for its named indicators, so keyboards that map the locks to other LEDs
// are read right.
class XkbKeyLocks : public KeyLockSource {
public:
    explicit XkbKeyLocks(Display* display) : m_display(display) {
        // The atoms are interned once; with False the server creates them if missing, so the
        // lookup itself gives an atom.
        m_caps = XInternAtom(display, "Caps Lock", False);
        m_num = XInternAtom(display, "Num Lock", False);
        m_scroll = XInternAtom(display, "Scroll Lock", False);
    }

    std::optional<KeyLocks> read() override {
        KeyLocks locks;
        // If any one indicator can't be read the whole result is empty, never a partial set.
        if (!indicator(m_caps, locks.caps) || !indicator(m_num, locks.num) ||
            !indicator(m_scroll, locks.scroll)) {
            return std::nullopt;
        }
        return locks;
    }

private:
    bool indicator(Atom name, bool& on) {
        Bool state = False;
        if (!XkbGetNamedIndicator(m_display, name, nullptr, &state, nullptr, nullptr)) {
            return false;
        }
        on = state;
        return true;
    }

    Display* m_display;
    Atom m_caps;
    Atom m_num;
    Atom m_scroll;
};
#endif

}  // namespace

std::unique_ptr<KeyLockSource> MakePlatformKeyLockSource() {
#ifdef RVX_HAVE_X11
    // qGuiApp is null before the application exists, and the native interface is null when the
    // platform isn't X11.
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* display = x11->display()) {
            int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
            // Without the keyboard extension, the source falls back to the one that never knows.
            if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
                return std::make_unique<XkbKeyLocks>(display);
            }
        }
    }
#endif
    return std::make_unique<UnknownKeyLocks>();
}
