/*
 * Configures the estimated bar for the healing model's preparation and ties its start to the
 * shared "healing" start date rather than to the widget's own creation.
 */
#include "app/canvas/HealModelPreparationMeter.h"

#include "app/canvas/ModelPreparationStartDate.h"

namespace quessel {

HealModelPreparationMeter::HealModelPreparationMeter(QWidget* parent)
    : EstimatedProgressBar(healModelPreparationEstimateSeconds, parent)
{
    setObjectName("healModelPreparationMeter");
    setFixedWidth(80);
    setAccessibleName("Preparing healing");
    setToolTip(QString("Quessel is preparing the healing model for this computer, a one-time setup. The bar is an "
                       "estimate: it fills to 90% over about %1 seconds, holds there if setup runs longer, and "
                       "healing is ready the moment the model is.")
                   .arg(healModelPreparationEstimateSeconds));
    setWhenShown([this] {
        // A start already set is kept, so showing the bar again does not move its estimate.
        if (!startedAt())
            setStartedAt(modelPreparationStartDate("healing", now()));
    });
}

}  // namespace quessel
