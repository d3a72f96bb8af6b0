#include "forms/fitcolumns.h"

#include "controls/mycontrols.h"

#include <QHeaderView>

namespace tez {

void fitColumnsToContents(mygrid &grid, int extra) {
    QAbstractItemModel *model = grid.model();
    if (!model)
        return;
    // The view reads at most this many rows for a column's content width.
    grid.verticalHeader()->setResizeContentsPrecision(kFitSampleRows);
    grid.horizontalHeader()->setResizeContentsPrecision(kFitSampleRows);
    QHeaderView *header = grid.horizontalHeader();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        grid.resizeColumnToContents(c);
        header->resizeSection(c, header->sectionSize(c) + extra);
    }
}

} // namespace tez
