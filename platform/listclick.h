#pragma once
// The click event of a list box: it runs whenever the selection changes, whether by the mouse
// or by the keyboard (arrow keys, Home, End, Page Up/Down, typing an item's first letter),
// and on a mouse click that leaves the selection as it was (a click on the selected item),
// once each time.
#include <QObject>

#include <functional>

class QListWidget;

// Runs `handler` in the context of `context`, which must live on the list's thread.
void OnListClick(QListWidget* list, QObject* context, std::function<void()> handler);
