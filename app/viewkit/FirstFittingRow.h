#pragma once

#include <vector>

#include <QWidget>

namespace quessel {

// Shows the first of several forms of the same content whose ideal width fits the row's width,
// or the last form when none fits; the others are hidden. The shown form keeps its ideal width
// (at most the row's), leading-aligned, and the row asks to be as high as the shown form: a
// change of form asks its layout again. The row asks for the first form's ideal width and can be
// made as narrow as the last form's smallest width. A form whose ideal size changes makes the
// row choose again.
class FirstFittingRow : public QWidget {
    Q_OBJECT

public:
    explicit FirstFittingRow(QWidget* parent = nullptr);

    // Adds the next form, in order of preference; the row takes ownership.
    void addForm(QWidget* form);
    int formCount() const { return int(forms_.size()); }
    QWidget& form(int index) const { return *forms_.at(std::size_t(index)); }
    // Chooses again after the owner changed a form that may be hidden (a hidden form's new size
    // reaches the row only this way).
    void formsChanged();
    // The form shown at the present width (-1 without forms).
    int shownFormIndex() const { return shown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int fittingFormIndex(int width) const;
    int shownHeight() const;
    void showFittingForm();

    std::vector<QWidget*> forms_;
    int shown_ = -1;
};

}  // namespace quessel
