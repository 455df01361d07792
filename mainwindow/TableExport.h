#pragma once
// The texts of a table as the window shows it, for an export file: what
// the user sees (sorted, filtered, trimmed) under the plain captions.

#include <QList>
#include <QStringList>

class QAbstractItemModel;
class TTarget;

// The header row from Captions, then every row of Shown with its cells
// trimmed; with RowTargets (the target of each shown row) the link-quality
// columns after them.
QList<QStringList> ShownTableTexts(
    const QAbstractItemModel& Shown, const QAbstractItemModel& Captions,
    const QList<const TTarget*>& RowTargets = {});
