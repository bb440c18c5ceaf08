#pragma once

#include <QAbstractTableModel>

#include "monitor/ProcessRows.h"

// Shows the monitor's rows in a table view. The rows stay owned by the monitor; the model only
// mirrors their changes.
class ProcessListModel : public QAbstractTableModel, public RowObserver {
    Q_OBJECT
public:
    static constexpr int ItemDataRole = Qt::UserRole;

    explicit ProcessListModel(ProcessRows& rows, QObject* parent = nullptr);
    ~ProcessListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Widths in pixels of the six columns, in order.
    static int columnWidth(int column);

private:
    void beforeReset() override;
    void afterReset() override;
    void beforeInsertTop() override;
    void afterInsertTop() override;
    void beforeRemove(int row) override;
    void afterRemove() override;
    void cellChanged(int row, int column) override;

    ProcessRows& m_rows;
};
