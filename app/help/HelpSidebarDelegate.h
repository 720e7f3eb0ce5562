#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

namespace quessel {

// What a row of the Help topics list is, and the roles its item carries.
enum class HelpSidebarRowKind { sectionHeader, topic, result };
inline constexpr int helpRowKindRole = Qt::UserRole;
inline constexpr int helpRowTopicIdRole = Qt::UserRole + 1;
inline constexpr int helpRowSummaryRole = Qt::UserRole + 2;

// The lines a result row shows of a summary at a width: none for an empty summary, at most two,
// the second cut with an ellipsis when the summary goes on.
QStringList helpSummaryLines(const QString& summary, const QFont& font, double width);

// Draws the rows of the Help topics list: section headers in grey 172; topic titles in grey 224
// (white on the selection); result rows with their summary in the caption font under the
// title, in grey 172 (lighter on the selection). All text is plain.
class HelpSidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QFont captionFont(const QFont& rowFont);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quessel
