#include "controls/cbitemclass.h"

#include "controls/mycontrols.h"
#include "platform/cursor/cursormodel.h"
#include "platform/cursor/registry.h"
#include "platform/value/errnums.h"
#include "platform/value/error.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

#include <memory>

namespace tez {

namespace {

// Styles that drop a list-only combo box as a menu over the whole screen (Fusion, the GTK and
// macOS looks) ignore the number of rows it asks for. This one keeps the look of the style in
// use and drops the list under the box, where that number holds.
class ListUnderBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for the application's style; a new one when the application changes its style (boxes
// made before keep theirs, which the application owns, so none loses its style).
QStyle *listUnderBoxStyle() {
    static QPointer<QStyle> style;
    static QString base;
    const QString now = QApplication::style()->name();
    if (!style || base != now) {
        style = new ListUnderBoxStyle(QStyleFactory::create(now));
        style->setParent(qApp);
        base = now;
    }
    return style;
}

} // namespace

cbitemclass::cbitemclass(QObject *parent, const cursor::Cursor *catalogue)
    : mygriddelegate(parent) {
    const cursor::Cursor &c =
        catalogue ? *catalogue : cursor::registry().get("cTITEMCHART");
    const int nameCol = c.requireColumn("szNAME");
    const int idCol = c.requireColumn("wItemID");
    rows_.reserve(size_t(c.count()));
    for (int p = 0; p < c.count(); ++p) {
        const int rec = c.recordAt(p);
        const auto id = c.value(rec, idCol).toInt64();
        if (!id)
            continue;  // a row without a number cannot be chosen
        const Cell name = c.value(rec, nameCol);
        rows_.push_back({name.isNull() ? QString() : QString::fromStdString(name.toString()), *id});
        if (!byId_.contains(*id))
            byId_.insert(*id, rows_.size() - 1);
    }
}

QString cbitemclass::nameOf(const Cell &itemNumber) const {
    const auto id = itemNumber.toInt64();
    if (!id)
        return {};
    const auto it = byId_.find(*id);
    return it == byId_.end() ? QString() : rows_[it.value()].name;
}

cbitemclass *cbitemclass::attach(mygrid &grid, int gridColumn, const cursor::Cursor *catalogue) {
    auto *cb = new cbitemclass(&grid, catalogue);
    cursor::CursorModel *m = grid.cursorModel();
    if (!m)
        return cb;
    m->setDisplayFunction(gridColumn, [cb](const Cell &v) { return cb->nameOf(v); });
    // A view's delegates go by Qt column, and the column's Qt index changes whenever a column
    // is moved, hidden or shown: the drop-down follows its grid column.
    auto place = [g = QPointer<mygrid>(&grid), cb, m, gridColumn, at = std::make_shared<int>(-1)] {
        if (!g)
            return;
        if (*at >= 0 && g->itemDelegateForColumn(*at) == cb)
            g->setItemDelegateForColumn(*at, nullptr);
        *at = m->modelColumnOf(gridColumn);
        if (*at >= 0)
            g->setItemDelegateForColumn(*at, cb);
    };
    place();
    grid.installEventFilter(cb);
    QObject::connect(m, &cursor::CursorModel::columnsChanged, cb, place);
    QObject::connect(m, &QAbstractItemModel::modelReset, cb, place);
    return cb;
}

QWidget *cbitemclass::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                   const QModelIndex &) const {
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbitemclass"));
    box->setStyle(listUnderBoxStyle());
    box->setEditable(false);  // list only: the user picks, never types
    box->setMaxVisibleItems(kVisibleRows);
    for (const Row &r : rows_)
        box->addItem(r.name, QVariant::fromValue<qlonglong>(r.id));
    if (dropOnOpen_)  // once the view has placed the box over its cell
        QMetaObject::invokeMethod(box, &QComboBox::showPopup, Qt::QueuedConnection);
    return box;
}

bool cbitemclass::choosable(const QAbstractItemView *view, const QModelIndex &index) {
    return index.isValid() && (index.flags() & Qt::ItemIsEditable) &&
           (!view || (view->isEnabled() && view->editTriggers() != QAbstractItemView::NoEditTriggers));
}

void cbitemclass::drop(QAbstractItemView *view, const QModelIndex &index) {
    dropOnOpen_ = true;
    if (view->currentIndex() != index)
        view->setCurrentIndex(index);
    view->edit(index);
    dropOnOpen_ = false;
}

bool cbitemclass::editorEvent(QEvent *event, QAbstractItemModel *model,
                              const QStyleOptionViewItem &option, const QModelIndex &index) {
    // On the button's release: a list dropped on the press would take the release for a
    // click outside it and close again. The press selects the cell as for any other.
    auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    if (view && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && choosable(view, index) &&
        option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        drop(view, index);
        return true;
    }
    return mygriddelegate::editorEvent(event, model, option, index);
}

bool cbitemclass::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool opens = (key->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
                           (key->key() == Qt::Key_Down && mods == Qt::AltModifier) ||
                           (key->key() == Qt::Key_Space && mods == Qt::NoModifier);
        if (view && opens) {  // an open editor has the keys itself
            const QModelIndex at = view->currentIndex();
            if (view->itemDelegateForIndex(at) == this && choosable(view, at)) {
                drop(view, at);
                return true;
            }
        }
    }
    return mygriddelegate::eventFilter(watched, event);
}

void cbitemclass::paint(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const {
    // Every row shows the drop-down, not only the cell being edited. Only the rows the grid
    // paints come here, so a long list costs what the screen shows.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);  // background, selection

    QStyleOptionComboBox box;
    if (widget)
        box.initFrom(widget);
    box.rect = option.rect;
    box.palette = option.palette;
    box.direction = option.direction;
    box.fontMetrics = option.fontMetrics;
    box.editable = false;
    box.frame = true;
    box.currentText = index.data(Qt::DisplayRole).toString();
    box.state = QStyle::State_None;
    // A column that takes no choice (read-only, or a read-only grid) shows the disabled look.
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    if ((option.state & QStyle::State_Enabled) && choosable(view, index))
        box.state |= QStyle::State_Enabled;
    else
        box.palette.setCurrentColorGroup(QPalette::Disabled);
    painter->save();
    painter->setFont(option.font);
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, widget);
    style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, widget);
    painter->restore();
}

void cbitemclass::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *box = static_cast<QComboBox *>(editor);
    // ValueRole asks for the stored number; the display text would be the name and could not be
    // looked up.
    const QVariant v = index.data(cursor::CursorModel::ValueRole);
    int at = -1;
    if (v.isValid()) {
        bool ok = false;
        const qlonglong id = v.toLongLong(&ok);
        if (ok) {
            const auto it = byId_.find(id);
            if (it != byId_.end())
                at = int(it.value());
        }
    }
    // An index of -1 leaves the box without a choice, so setModelData writes nothing unless the
    // user picks a name.
    box->setCurrentIndex(at);
}

void cbitemclass::setModelData(QWidget *editor, QAbstractItemModel *model,
                               const QModelIndex &index) const {
    auto *box = static_cast<QComboBox *>(editor);
    if (box->currentIndex() < 0)
        return;  // nothing chosen: the number stays
    model->setData(index, box->currentData(), cursor::CursorModel::ValueRole);
}

int addcolumntogrid(mygrid &grid, int nColumn, const QString &sName, const QString &sHeaderCaption,
                    const QString &sDataID, const QString &sDataType, const QString &sDataField) {
    cursor::CursorModel *m = grid.cursorModel();
    cursor::Cursor *c = m ? m->cursor() : nullptr;
    const QStringList parts = sDataField.split(u'.');
    if (!c || parts.size() != 2 ||
        parts[0].compare(QString::fromStdString(c->name()), Qt::CaseInsensitive) != 0)
        throw AppError(errnum::kFieldNotFound,
                       "A rács nem ehhez a mezőhöz kötött: " + sDataField.toStdString(),
                       sName.toStdString());
    const int field = c->requireColumn(parts[1].toStdString());
    const int column = m->addColumn(field, sHeaderCaption);
    if (sDataType.compare(QLatin1String("cbitemclass"), Qt::CaseInsensitive) == 0) {
        cbitemclass *control = cbitemclass::attach(grid, column);
        control->setObjectName(sDataID);
    }
    m->setDisplayPosition(column, nColumn - 1);
    m->setHidden(column, false);
    return column;
}

} // namespace tez
