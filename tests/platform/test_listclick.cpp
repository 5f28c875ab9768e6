// The click event of a list: once for every change of the selection, by mouse or keyboard,
// and once for a click on the item already selected.
#include "listclick.h"
#include "qt_application.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include <functional>

namespace {

// Handler calls are counted per step. Re-clicking the selected row counts once, and an arrow key
// at the last row counts zero. A ctrl+click on the selected row clears the selection (-1). A
// double click counts once, and setCurrentRow from code also counts.
TEST(ListClick, RunsOnceForEveryChangeOfTheSelectionAndForAClickOnTheSelectedItem)
{
    QListWidget list;
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < 5; ++i)
        list.addItem(QStringLiteral("item %1").arg(i));
    list.resize(200, 200);
    list.show();
    int runs = 0;
    // -2 differs from the handler's -1 for no selection, so it shows whether the handler ran.
    int selectedRow = -2;
    OnListClick(&list, &list, [&] {
        ++runs;
        const QList<QListWidgetItem*> selected = list.selectedItems();
        selectedRow = selected.isEmpty() ? -1 : list.row(selected.first());
    });
    // Returns a deferred action that clicks the centre of the row's visual rectangle in the
    // viewport, not in the list itself.
    const auto click = [&list](int row, Qt::KeyboardModifiers modifiers = {}) {
        return [&list, row, modifiers] {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(list.item(row)).center());
        };
    };
    const auto key = [&list](Qt::Key k) { return [&list, k] { QTest::keyClick(&list, k); }; };

    const struct {
        const char* what;
        std::function<void()> act;
        int runs;        // of the handler for this step
        int selectedRow; // as the handler saw it
    } steps[] = {
        {"click on an item", click(1), 1, 1},
        {"click on the selected item", click(1), 1, 1},
        {"arrow down", key(Qt::Key_Down), 1, 2},
        {"click on the selected item after a key", click(2), 1, 2},
        {"click on another item", click(4), 1, 4},
        {"arrow down on the last item", key(Qt::Key_Down), 0, 4},
        {"home", key(Qt::Key_Home), 1, 0},
        {"ctrl+click takes the selection back", click(0, Qt::ControlModifier), 1, -1},
        {"a double click on an item",
         [&] { QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(3)).center()); },
         1, 3},
        {"the program selects an item", [&] { list.setCurrentRow(2); }, 1, 2},
    };
    // Both counters are reset before each action, so every step's expectations cover only what
    // that action caused.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        runs = 0;
        selectedRow = -2;
        step.act();
        EXPECT_EQ(runs, step.runs);
        // When the handler did not run, selectedRow still holds -2, so there is nothing to
        // compare.
        if (step.runs > 0) {
            EXPECT_EQ(selectedRow, step.selectedRow);
        }
    }
}

} // namespace
