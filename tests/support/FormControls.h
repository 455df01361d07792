/*
 * Looks up the widgets of an already built window once, by object name and class, and keeps the
 * results as plain pointers. The constructor passes each name to Find, which searches the window's
 * whole tree of children, and tests then use the public fields directly. The window keeps
 * ownership, so the pointers are good only while it and its widgets live.
 */
#pragma once
// The controls of the main window as a user (or a screen reader) finds
// them: by their names. Tests click, type and read through these and never
// reach into the window's own state.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

#include "ResponseChart.h"

struct TFormControls {
  // The window must have created and named its widgets by now, since a widget added later is not
  // picked up.
  explicit TFormControls(const QWidget& Window)
      : tcMain(Find<QTabWidget>(Window, "tcMain")),
        tiMonitor(Find<QWidget>(Window, "tiMonitor")),
        tiLog(Find<QWidget>(Window, "tiLog")),
        lblAddress(Find<QLabel>(Window, "lblAddress")),
        edAddress(Find<QLineEdit>(Window, "edAddress")),
        lblName(Find<QLabel>(Window, "lblName")),
        edName(Find<QLineEdit>(Window, "edName")),
        lblMethod(Find<QLabel>(Window, "lblMethod")),
        cbMethod(Find<QComboBox>(Window, "cbMethod")),
        edPort(Find<QLineEdit>(Window, "edPort")),
        btnStart(Find<QPushButton>(Window, "btnStart")),
        btnAdd(Find<QPushButton>(Window, "btnAdd")),
        btnApply(Find<QPushButton>(Window, "btnApply")),
        btnRemove(Find<QPushButton>(Window, "btnRemove")),
        btnPause(Find<QPushButton>(Window, "btnPause")),
        btnResetStats(Find<QPushButton>(Window, "btnResetStats")),
        lblInfo(Find<QLabel>(Window, "lblInfo")),
        spChart(Find<QSplitter>(Window, "spChart")),
        sgTargets(Find<QTableView>(Window, "sgTargets")),
        lblChart(Find<QLabel>(Window, "lblChart")),
        pbChart(Find<TResponseChart>(Window, "pbChart")),
        cbRange(Find<QComboBox>(Window, "cbRange")),
        cbFilter(Find<QComboBox>(Window, "cbFilter")),
        chkOnlyOutages(Find<QCheckBox>(Window, "chkOnlyOutages")),
        lblLogInfo(Find<QLabel>(Window, "lblLogInfo")),
        sgEvents(Find<QTableView>(Window, "sgEvents")),
        sbMain(Find<QStatusBar>(Window, "sbMain")),
        lblStatus(Find<QLabel>(Window, "lblStatus")) {}

  // These fields have no default values: a new one also needs its line in the constructor's list,
  // or its pointer stays uninitialised.
  QTabWidget* tcMain;
  QWidget* tiMonitor;
  QWidget* tiLog;
  QLabel* lblAddress;
  QLineEdit* edAddress;
  QLabel* lblName;
  QLineEdit* edName;
  QLabel* lblMethod;
  QComboBox* cbMethod;
  QLineEdit* edPort;
  QPushButton* btnStart;
  QPushButton* btnAdd;
  QPushButton* btnApply;
  QPushButton* btnRemove;
  QPushButton* btnPause;
  QPushButton* btnResetStats;
  QLabel* lblInfo;
  QSplitter* spChart;
  QTableView* sgTargets;
  QLabel* lblChart;
  TResponseChart* pbChart;
  QComboBox* cbRange;
  QComboBox* cbFilter;
  QCheckBox* chkOnlyOutages;
  QLabel* lblLogInfo;
  QTableView* sgEvents;
  QStatusBar* sbMain;
  QLabel* lblStatus;

 private:
  // Both name and class must match, otherwise the result is null: asking for a QPushButton gives
  // null if "btnStart" is a QLabel. Asking for QWidget, as for tiMonitor, accepts any widget
  // class. Nothing here reports a null.
  template <typename T>
  static T* Find(const QWidget& Window, const char* Name) {
    return Window.findChild<T*>(QString::fromLatin1(Name));
  }
};
