// TPanel: its class, its background and bevel, and its children's notifications handed on.
#include "ui/Panel.h"

#include <utility>

#include "win32/Accessible.h"

namespace ui {

void Panel::Register(HINSTANCE instance) {
    WNDCLASSEXW panel{};
    panel.lpszClassName = kPanelClass;
    panel.hInstance = instance;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The bevel follows the edges, so a change of size has to repaint the whole panel and not just
    // the uncovered strip.
    panel.style = CS_HREDRAW | CS_VREDRAW;
    WindowBase::Register(panel);
}

// Brush, dispatcher and name are set before the window is made, since creation already sends
// messages to it. If creation fails, the handle stays null for the caller to check.
Panel::Panel(HINSTANCE instance, HWND parent, int id, const RECT& rect, COLORREF background,
             HWND dispatcher, std::wstring accessibleName, const win32::ErrorReport& report)
    : WindowBase(report), background_(background), brush_(CreateSolidBrush(background)),
      dispatcher_(dispatcher), accessibleName_(std::move(accessibleName)) {
    CreateFor(WS_EX_CLIENTEDGE | WS_EX_CONTROLPARENT, kPanelClass, L"",
              WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top, rect.right - rect.left,
              rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
              instance);
}

void Panel::SetBackground(COLORREF background) {
    // The same colour again costs neither a new brush nor a repaint.
    if (background == background_)
        return;
    background_ = background;
    brush_.reset(CreateSolidBrush(background));
    // The children are named explicitly because WS_CLIPCHILDREN keeps their areas out of the
    // panel's own painting.
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

LRESULT Panel::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Controls send these to their direct parent. They are passed on unchanged and synchronously,
    // because the sender needs the answer: for the colour messages it is the brush to paint with.
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORDLG:
        return SendMessageW(dispatcher_, message, wParam, lParam);
    case WM_GETOBJECT: {
        win32::AccessibleTraits traits;
        traits.role = ROLE_SYSTEM_GROUPING;
        traits.name = accessibleName_;
        traits.focusable = false;
        // Zero means the request was not answered here, and the default handling takes over.
        if (const LRESULT object = win32::AnswerGetObject(hwnd_, wParam, lParam, traits))
            return object;
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
    // wParam holds the device context to erase. Returning 1 tells the system that the background
    // is done.
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush_.get());
        return 1;
    }
    // Only the bevel is drawn here; BeginPaint has already had the background erased where that
    // was asked for.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd_, &paint);
        RECT client;
        GetClientRect(hwnd_, &client);
        DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd_, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

} // namespace ui
