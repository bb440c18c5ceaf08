/*
 * Exposes the monitor's ProcessRows to Qt views as a flat six-column table without copying them.
 * Reads go straight to the rows. The RowObserver callbacks that ProcessRows fires around each
 * change become Qt's begin/end notifications. The model registers itself on construction and
 * unregisters on destruction, so the rows must still exist when it is destroyed.
 */
#include "monitor/ProcessListModel.h"

#include <array>

namespace {

struct Column {
    const char* heading;
    int width;
};
// Headings and pixel widths, indexed by column number; headerData reads the headings and
// columnWidth the widths.
constexpr std::array<Column, kColumnCount> kColumns{{
    {"Process", 150},
    {"Path", 300},
    {"Writetime", 60},
    {"Readtime", 60},
    {"Creationtime", 120},
    {"Filemodificationtime", 120},
}};

}  // namespace

ProcessListModel::ProcessListModel(ProcessRows& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows) {
    m_rows.setObserver(this);
}

ProcessListModel::~ProcessListModel() {
    // Unregistering keeps ProcessRows from calling into a destroyed model.
    m_rows.setObserver(nullptr);
}

int ProcessListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children, so any valid parent gets zero rows and
    // columns.
    return parent.isValid() ? 0 : m_rows.rowCount();
}

int ProcessListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the current count, since the rows can shrink between a view's
    // request and this call.
    if (!index.isValid() || index.row() >= m_rows.rowCount()) {
        return {};
    }
    // The tooltip repeats the cell text, so a cut-off path can be read in full; texts are decoded
    // from the local 8-bit encoding.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return QString::fromLocal8Bit(m_rows.text(index.row(), index.column()));
    }
    // Callers read the row's process identifier under this role, for example to know which process
    // a selected row stands for.
    if (role == ItemDataRole) {
        return QVariant::fromValue(m_rows.itemData(index.row()));
    }
    return {};
}

QVariant ProcessListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromLatin1(kColumns[section].heading);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

int ProcessListModel::columnWidth(int column) {
    // at() throws std::out_of_range for a column outside 0 to 5.
    return kColumns.at(column).width;
}

void ProcessListModel::beforeReset() {
    beginResetModel();
}
void ProcessListModel::afterReset() {
    endResetModel();
}
void ProcessListModel::beforeInsertTop() {
    // New rows only ever enter at the top, so every insert is announced as the single row 0.
    beginInsertRows({}, 0, 0);
}
void ProcessListModel::afterInsertTop() {
    endInsertRows();
}
void ProcessListModel::beforeRemove(int row) {
    beginRemoveRows({}, row, row);
}
void ProcessListModel::afterRemove() {
    endRemoveRows();
}
void ProcessListModel::cellChanged(int row, int column) {
    const QModelIndex cell = index(row, column);
    // Only the display role is reported as changed.
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}
