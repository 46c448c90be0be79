// What assistive tools (screen readers, voice control) learn of a window through MSAA: the object
// a control answers to WM_GETOBJECT over the system's standard one, a changed text signalled,
// and whether the system's high-contrast mode is on.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <string>

namespace win32 {

// The name of a push button's default action, as a Portuguese Windows says it.
inline constexpr const wchar_t* kPressAction = L"Pressionar";

// What a control's accessible object says differently from the system's standard object for it;
// the empty fields keep the standard answers (location, parent, navigation, hit test, ...).
struct AccessibleTraits {
    long role = 0;            // an MSAA ROLE_SYSTEM_* value; 0: the standard role
    std::wstring name;        // empty: the standard name, or the window text when oneLineName
    bool oneLineName = false; // the window text with its line breaks and blank runs as one blank
    // Not empty: the default action's name; doing it posts BM_CLICK to the window (posted, so a
    // modal box it opens keeps no tool waiting), refused while the window cannot be used.
    std::wstring defaultAction;
    bool focusable = true; // false: never reported as focusable or focused
};

// Answers WM_GETOBJECT for the window's client area (OBJID_CLIENT) with an object made of the
// traits over the system's standard one. Returns 0 for any other object, and when the system's
// accessibility library cannot be had: the caller then hands the message on to its default
// procedure. The library is loaded at the first request, so a program that no tool asks pays
// nothing for it.
LRESULT AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam, const AccessibleTraits& traits);

// The window text as one line: each run of line breaks and blanks made one blank, none at the
// ends ("Salvar \r\nConfigurações\r\ne Sair" is "Salvar Configurações e Sair").
std::wstring OneLine(const std::wstring& text);

// Tells assistive tools that a control's text, its accessible name, has changed, so that a screen
// reader announces it though the control has no focus: a name change of its client object and,
// from Windows 8 on, a live-region change.
void AnnounceTextChange(HWND control);

// Whether the system's high-contrast mode is on (SPI_GETHIGHCONTRAST).
bool HighContrastOn();

} // namespace win32
