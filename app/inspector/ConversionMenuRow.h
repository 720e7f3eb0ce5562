#pragma once

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;

namespace quessel {

// One item of a conversion popup as the menu shows it when it opens.
struct ConversionMenuItem {
    QString title;
    bool isEnabled = true;
    QString hint;  // the item's tooltip
    bool isSelected = false;  // carries the checkmark, also when disabled
};

// An option of a popup row over values of type T (identity: the value).
template <typename T>
struct ConversionMenuOption {
    T value;
    QString title;
    bool isEnabled = true;
    QString hint;
};

// How a popup face fits its text into `width` points: the font scale (1 down to 0.8) and the
// text shown, elided at its end once 0.8 is not enough.
struct PopupFaceText {
    double fontScale = 1;
    QString text;
};
PopupFaceText fitPopupFaceText(const QString& text, const QFont& font, double width);

// The grey pill a conversion popup shows: the current value, shrunk then elided, and a chevron.
// Lit (light fill, dark text) while hovered or pressed; faded to 0.7 while disabled.
class ConversionPopupFace : public QAbstractButton {
    Q_OBJECT

public:
    explicit ConversionPopupFace(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The value the face shows, as written ("Black & White" keeps its "&").
    void setValue(const QString& value);
    const QString& value() const { return value_; }
    // The text as the face draws it at its present width.
    PopupFaceText shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    double textWidth() const;

private:
    QString value_;
};

// A labelled popup menu of options with a checkmark on the current one: the label column (as
// wide as a LabeledRow's), then the face showing the current value. The menu is built when it
// opens, from the items the owner gives then; choosing an item only calls the owner's choice,
// so the face shows the new value when the owner passes it. A disabled row does not open.
class ConversionMenuRow : public QWidget {
    Q_OBJECT

public:
    ConversionMenuRow(const QString& label, const QString& help, QWidget* parent = nullptr);

    void setValueText(const QString& value);
    QString valueText() const;
    // The items, asked for each time the menu opens, and what choosing the item at an index does.
    void setItems(std::function<std::vector<ConversionMenuItem>()> items, std::function<void(std::size_t)> choose);
    ConversionPopupFace& face() const { return *face_; }
    // The menu the face opens, made now (the caller owns it).
    QMenu* makeMenu(QWidget* parent) const;

private:
    void openMenu();

    QLabel* label_;
    ConversionPopupFace* face_;
    std::function<std::vector<ConversionMenuItem>()> items_;
    std::function<void(std::size_t)> choose_;
};

// The items of `options` with the checkmark where `isSelected` says, choosing through `select`.
template <typename T>
void setConversionMenuOptions(ConversionMenuRow& row, std::vector<ConversionMenuOption<T>> options,
                              std::function<bool(const T&)> isSelected, std::function<void(const T&)> select)
{
    auto shared = std::make_shared<std::vector<ConversionMenuOption<T>>>(std::move(options));
    row.setItems(
        [shared, isSelected] {
            std::vector<ConversionMenuItem> items;
            for (const ConversionMenuOption<T>& option : *shared)
                items.push_back({option.title, option.isEnabled, option.hint, isSelected(option.value)});
            return items;
        },
        [shared, select](std::size_t index) {
            if (index < shared->size())
                select((*shared)[index].value);
        });
}

// A read-only line: the label in the label column, then the value.
class LabeledRow : public QWidget {
    Q_OBJECT

public:
    LabeledRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    void setValueText(const QString& value);
    QString valueText() const;

private:
    QLabel* value_;
};

// The width of the label column of popup and read-only rows: 78·s.
double inspectorLabelColumnWidth();

}  // namespace quessel
