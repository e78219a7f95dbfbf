// Window classes: registering, finding and the platform's own.
#include "window_classes.h"

#include "sim/unicode.h"
#include "user_errors.h"

namespace sim::user {
namespace {

// A class name argument is either a string pointer or a small integer holding an atom. The integer
// must be told apart first, because using it as a pointer would read an invalid address. Strings
// compare without regard to case.
bool names_class(const WindowClass& cls, LPCWSTR name) {
    return IS_INTRESOURCE(name) ? cls.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                                : sim::iequals(cls.name, std::u16string_view(name));
}

}  // namespace

WindowClasses::WindowClasses(SystemClassHook hook) {
    register_system_classes(hook);
}

ATOM WindowClasses::register_class(const WNDCLASSEXW& wc, bool system) {
    if (!wc.lpszClassName || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(mutex_);
    auto cls = std::make_shared<WindowClass>();
    // A class registered by atom keeps that atom and gets a readable name made from it: 0x8001
    // becomes "#32769". A class registered by string draws the next atom from the counter, and
    // that number stays used even if the duplicate check below refuses the class.
    if (IS_INTRESOURCE(wc.lpszClassName)) {
        cls->atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(wc.lpszClassName));
        cls->name = u"#" + sim::from_utf8(std::to_string(cls->atom));
    } else {
        cls->name = wc.lpszClassName;
        cls->atom = next_atom_++;
    }
    bool global = system || (wc.style & CS_GLOBALCLASS);
    for (const auto& existing : classes_) {
        bool same_name = IS_INTRESOURCE(wc.lpszClassName) ? existing->atom == cls->atom
                                                          : sim::iequals(existing->name, cls->name);
        if (!same_name)
            continue;
        bool existing_global = existing->system || (existing->style & CS_GLOBALCLASS);
        // Two classes of one name clash within the same module, or when both are global. So a
        // module may register its own non-global "Button" beside the system one, and find then
        // prefers it for that module, while a second global "Button" is refused.
        if (existing->instance == wc.hInstance || (global && existing_global)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->class_extra = wc.cbClsExtra;
    cls->window_extra = wc.cbWndExtra;
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->small_icon = wc.hIconSm;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    // The menu name can be an integer resource id, which is no string and must not be copied as
    // one.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName))
        cls->menu_name = wc.lpszMenuName;
    cls->system = system;
    classes_.push_back(cls);
    return cls->atom;
}

std::shared_ptr<const WindowClass> WindowClasses::find(LPCWSTR name, HINSTANCE instance) const {
    if (!name)
        return nullptr;
    std::lock_guard lock(mutex_);
    // One pass keeps two candidates. The module's own class wins at the end, wherever it stands in
    // the table, and a global or system class replaces a fallback that was taken earlier from
    // another module.
    std::shared_ptr<WindowClass> local, global;
    for (const auto& cls : classes_) {
        if (!names_class(*cls, name))
            continue;
        if (cls->instance == instance && !cls->system)
            local = cls;
        if (cls->system || (cls->style & CS_GLOBALCLASS))
            global = cls;
        if (!global && !local)
            global = cls;  // a class of another module of the process
    }
    return local ? local : global;
}

bool WindowClasses::unregister(LPCWSTR name, HINSTANCE instance,
                               const std::function<bool(const WindowClass&)>& has_windows) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard lock(mutex_);
    for (auto it = classes_.begin(); it != classes_.end(); ++it) {
        const auto& cls = *it;
        // System classes are passed over, so an application can't remove them: naming one ends in
        // ERROR_CLASS_DOES_NOT_EXIST unless another class matches.
        if (!names_class(*cls, name) || cls->system)
            continue;
        if (cls->instance != instance && !(cls->style & CS_GLOBALCLASS))
            continue;
        if (has_windows(*cls)) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return false;
        }
        // This drops the table's reference alone. Whoever still holds a shared pointer from find
        // can go on reading the class.
        classes_.erase(it);
        return true;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
}

std::shared_ptr<const WindowClass> WindowClasses::desktop_class() const {
    return find(MAKEINTATOM(0x8001), nullptr);
}

void WindowClasses::register_system_classes(SystemClassHook hook) {
    // The classes that the layers above bring (the controls' "Button" and "Static") come first.
    if (hook)
        hook([this](const WNDCLASSEXW& wc) { register_class(wc, true); });

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = WC_DIALOG;
    register_class(wc, true);
    {
        // The lock covers just this block, because register_class takes the same non-recursive
        // mutex and would deadlock if it were still held at the next registration. Using back()
        // relies on the registration above having appended its class.
        std::lock_guard lock(mutex_);
        classes_.back()->name = u"#32770";
    }

    // The class of the input method editor's windows: each GUI thread has a default one.
    wc.style = 0;
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = 0;
    wc.lpszClassName = kImeClass;
    register_class(wc, true);

    // The desktop's class comes last: the desktop window takes it.
    wc.style = CS_GLOBALCLASS;
    // The structure is reused from the classes above, so each field that differs has to be set
    // again.
    wc.lpfnWndProc = DefWindowProcW;
    wc.cbWndExtra = 0;
    wc.lpszClassName = MAKEINTATOM(0x8001);
    register_class(wc, true);
    std::lock_guard lock(mutex_);
    classes_.back()->name = u"#32769";
}

}  // namespace sim::user
