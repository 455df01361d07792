/*
 * Shows the session's events as a table by keeping indexes into the session's list instead of
 * copies. Refill walks that list backwards, applies the filters and rebuilds the indexes and the
 * outage count. EventAt turns a row back into an event, and data and RowOf both go through it.
 * Texts and tints come from the free functions, chosen by column and event kind. The rows reflect
 * the list as it was at the last Refill, so new events appear only after another one.
 */
#include "EventsModel.h"

#include <QColor>

#include <array>

#include "MonitorSession.h"

namespace {

struct TColumnDef {
  const char* Header;  // UTF-8
  int Width;
};

// The order must follow TEventColumn, because the enum value is the array index: ecKind is 3 and
// finds "Ereignis", 150 wide.
const std::array<TColumnDef, EventColumnCount> EventColumns{{
    {"Zeit", 155},
    {"Ziel", 190},
    {"Adresse", 170},
    {"Ereignis", 150},
    {"Dauer", 100},
    {"Details", 520},
}};

}  // namespace

QString EventColumnHeader(TEventColumn Column) {
  return QString::fromUtf8(EventColumns[Column].Header);
}

int EventColumnWidth(TEventColumn Column) { return EventColumns[Column].Width; }

// The top byte is the alpha: 0x38E5484D has 0x38, or 56 of 255, a faint red. There is no default
// label, so a compiler can warn when a new kind is not handled.
uint32_t EventRowTint(TEventKind Kind) {
  switch (Kind) {
    case ekDown:
    case ekOwnLost:
      return 0x38E5484D;
    case ekUp:
    case ekOwnBack:
    case ekResolveBack:
      return 0x303FB950;
    case ekSlow:
    case ekIcmpUnavailable:
    case ekUnstable:
    case ekAddressChanged:
    case ekResolveFailed:
    case ekResolveDisturbed:
      return 0x30E3A008;
    case ekStart:
    case ekStop:
    case ekNormal:
    case ekPaused:
    case ekResumed:
    case ekAdded:
    case ekRemoved:
    case ekChanged:
    case ekPathAtOutage:
    case ekPathChanged:
    case ekMaintenanceBegan:
    case ekMaintenanceEnded:
    case ekStable:
      return 0;
  }
  return 0;
}

QString EventCellText(TEventColumn Column, const TMonEvent& E) {
  switch (Column) {
    case ecTime:
      return FormatEventTime(E.Time);
    case ecTarget:
      return ShownText(E.Target);
    case ecAddress:
      return ShownText(E.Address);
    case ecKind:
      return QString::fromUtf8(EventKindTexts[E.Kind]);
    case ecDuration:
      return FormatDuration(E.Duration);
    case ecDetails:
      return ShownText(E.Details, 1024);
    case EventColumnCount:
      break;
  }
  return {};
}

TEventsModel::TEventsModel(const TMonitorSession& Session, QObject* Parent)
    : QAbstractTableModel(Parent), FSession(Session) {}

void TEventsModel::Refill(const QString& TargetKey, bool OnlyOutages) {
  const QList<TMonEvent>& Events = FSession.Events();
  beginResetModel();
  FRows.clear();
  FOutageRows = 0;
  for (qsizetype I = Events.size() - 1; I >= 0; --I) {
    const TMonEvent& E = Events[I];
    // The own connection's failure and return belong with the outages.
    if (OnlyOutages && E.Kind != ekDown && E.Kind != ekUp &&
        E.Kind != ekOwnLost && E.Kind != ekOwnBack)
      continue;
    if (!TargetKey.isEmpty() &&
        E.Address.compare(TargetKey, Qt::CaseInsensitive) != 0)
      continue;
    FRows.append(int32_t(I));
    // Counted after both filters and for ekDown alone; an ekOwnLost row is shown but not counted.
    if (E.Kind == ekDown) ++FOutageRows;
    if (FRows.size() >= MaxRows) break;
  }
  endResetModel();
}

// The pointer leads into the session's own list, so use it at once and don't keep it across a
// change of that list.
const TMonEvent* TEventsModel::EventAt(int Row) const {
  if (Row < 0 || Row >= FRows.size()) return nullptr;
  const QList<TMonEvent>& Events = FSession.Events();
  const int32_t Index = FRows[Row];
  return Index >= 0 && Index < Events.size() ? &Events[Index] : nullptr;
}

// Searches from the top, so among equal events the newest wins. Duration and Details are not
// compared.
int TEventsModel::RowOf(const TMonEvent& E) const {
  for (int Row = 0; Row < FRows.size(); ++Row) {
    const TMonEvent* Shown = EventAt(Row);
    if (Shown && Shown->Time == E.Time && Shown->Kind == E.Kind &&
        Shown->Target == E.Target && Shown->Address == E.Address)
      return Row;
  }
  return -1;
}

int TEventsModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(FRows.size());
}

int TEventsModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : EventColumnCount;
}

QVariant TEventsModel::data(const QModelIndex& Index, int Role) const {
  const TMonEvent* E = EventAt(Index.row());
  if (!E || Index.column() < 0 || Index.column() >= EventColumnCount) return {};
  switch (Role) {
    case Qt::DisplayRole:
      return EventCellText(static_cast<TEventColumn>(Index.column()), *E);
    case Qt::BackgroundRole:
      if (const uint32_t Tint = EventRowTint(E->Kind); Tint != 0)
        return QColor::fromRgba(Tint);
      return {};
    default:
      return {};
  }
}

QVariant TEventsModel::headerData(int Section, Qt::Orientation Orientation,
                                  int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
      Section >= EventColumnCount)
    return {};
  return EventColumnHeader(static_cast<TEventColumn>(Section));
}
