#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>
#include <initializer_list>

class QDialog;
class QGraphicsDropShadowEffect;
class QKeyEvent;
class QMouseEvent;

// The window behaviour the program's dialogs share: a frameless, translucent window whose
// visible panel is drawn by the form's style sheet, an optional soft shadow around that panel,
// a key filter and dragging by a title area.

// Makes `dialog` translucent and frameless with exactly `flags`; when `shadowPanel` is given,
// puts the drop shadow on it and returns the effect (owned by the dialog).
QGraphicsDropShadowEffect* setUpFramelessDialog(QDialog* dialog, Qt::WindowFlags flags,
                                                QWidget* shadowPanel = nullptr);

// True when the screen shows translucent windows over what lies beneath: always off X11; on X11
// only while a compositing manager holds the screen (without one, a translucent window's clear
// pixels show black).
bool screenCompositesWindows();
// Test seam: replaces the probe above (an empty function restores it).
void setCompositingProbe(std::function<bool()> probe);

// For a frameless window whose visible part is the rounded `panel`: with a compositor it stays
// translucent, as set up; without one the window becomes opaque and is cut to the panel's
// rectangle, the panel's corners square and its shadow off, so no black frame shows around it.
// Call from the constructor, before the window is shown.
void keepPanelOpaqueWithoutCompositor(QWidget* window, QWidget* panel);

// True for the keys a filtered dialog ignores: Escape (it must not reject) and the keypad
// Enter key (it must not press the default button). Return is not one of them.
bool isSwallowedDialogKey(const QKeyEvent* event);

// Moves a window by the pointer's travel while the left button is held over a drag handle.
class WindowDrag {
 public:
  // Remembers a left-button press position (window coordinates).
  void press(const QMouseEvent* event);

  // Moves `window` when the left button alone is held and the pointer is over one of `handles`
  // but over none of `excluded`. A maximised or minimised window never moves. Returns true when
  // the event was marked accepted (callers that also pass it to their base do so then); false
  // when it was left alone.
  bool move(QWidget* window, QMouseEvent* event, std::initializer_list<QWidget*> handles,
            std::initializer_list<QWidget*> excluded = {}) const;

  QPoint pressPosition() const { return m_pressPos; }

 private:
  QPoint m_pressPos;
};
