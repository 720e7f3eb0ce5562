/*
 * Emits the commit request on one shared object, so a listener must connect to that same
 * instance().
 */
#include "app/viewkit/ValueBoxEditEnding.h"

namespace quessel {

ValueBoxEditEnding& ValueBoxEditEnding::instance()
{
    static ValueBoxEditEnding ending;
    return ending;
}

void endSliderValueBoxEditingForTermination()
{
    Q_EMIT ValueBoxEditEnding::instance().endEditingForTermination();
}

}  // namespace quessel
