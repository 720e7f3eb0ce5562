/*
 * Gives callers one shared throw, a std::runtime_error catchable as std::exception.
 */
#include "Brisane/analysis/AnalysisErrors.h"

#include <stdexcept>

namespace brisane {

void throwAnalysisFailed()
{
    throw std::runtime_error("Scan analysis failed");
}

}  // namespace brisane
