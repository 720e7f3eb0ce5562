#include "app/viewkit/BorderlessMenuButton.h"

#include <QMenu>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

BorderlessMenuButton::BorderlessMenuButton(const QString& help, std::function<void(QMenu&)> fill, QWidget* parent)
    : QToolButton(parent)
    , fill_(std::move(fill))
    , menu_(new QMenu(this))
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setInspectorFont(*this, 10);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, toQColor(Palette::textPrimary));
    setPalette(colours);
    setToolTip(help);
    setAccessibleDescription(help);
    menu_->setToolTipsVisible(true);
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
}

QMenu& BorderlessMenuButton::rebuildMenu()
{
    menu_->clear();
    if (fill_)
        fill_(*menu_);
    return *menu_;
}

}  // namespace quessel
