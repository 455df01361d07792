#pragma once
// The texts of a table as the window shows it, for an export file: what
// the user sees (sorted, filtered, trimmed) under the plain captions.

#include <QList>
#include <QStringList>

class QAbstractItemModel;
class TTarget;
class TTargetsModel;

// The header row from Captions, then every row of Shown with its cells
// trimmed; with RowTargets (the target of each shown row) the link-quality
// columns after them.
QList<QStringList> ShownTableTexts(
    const QAbstractItemModel& Shown, const QAbstractItemModel& Captions,
    const QList<const TTarget*>& RowTargets = {});

// The targets table for an export: the columns shown by default under their
// captions, every target of Targets (the order shown, folded groups too, no
// group rows), then the link-quality columns.
QList<QStringList> TargetTableTexts(const TTargetsModel& Model,
                                    const QList<const TTarget*>& Targets);
