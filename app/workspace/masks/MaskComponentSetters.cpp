// The mask component parameter setters. Not built yet: each member notes its call and writes
// nothing.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

bool WorkspaceModel::setLuminanceRangeLowExpansion(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setLuminanceRangeLowExpansion()");
    return false;
}

bool WorkspaceModel::setLuminanceRangeHighExpansion(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setLuminanceRangeHighExpansion()");
    return false;
}

bool WorkspaceModel::setLuminanceRangeLowFeather(const brisane::Uuid&, const brisane::Uuid&, double, double)
{
    noteNotYetBuilt("setLuminanceRangeLowFeather()");
    return false;
}

bool WorkspaceModel::setLuminanceRangeHighFeather(const brisane::Uuid&, const brisane::Uuid&, double, double)
{
    noteNotYetBuilt("setLuminanceRangeHighFeather()");
    return false;
}

bool WorkspaceModel::setRangeLower(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setRangeLower()");
    return false;
}

bool WorkspaceModel::setRangeUpper(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setRangeUpper()");
    return false;
}

bool WorkspaceModel::setRangeLowFeather(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setRangeLowFeather()");
    return false;
}

bool WorkspaceModel::setRangeHighFeather(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setRangeHighFeather()");
    return false;
}

bool WorkspaceModel::setColorFeather(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setColorFeather()");
    return false;
}

bool WorkspaceModel::setColorRangeExpansion(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setColorRangeExpansion()");
    return false;
}

bool WorkspaceModel::setColorTolerance(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setColorTolerance()");
    return false;
}

bool WorkspaceModel::setMaskComponentInverted(const brisane::Uuid&, const brisane::Uuid&, bool)
{
    noteNotYetBuilt("setMaskComponentInverted()");
    return false;
}

bool WorkspaceModel::setMaskComponentFeather(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setMaskComponentFeather()");
    return false;
}

bool WorkspaceModel::setMaskComponentMode(const brisane::Uuid&, const brisane::Uuid&, brisane::MaskCombineMode)
{
    noteNotYetBuilt("setMaskComponentMode()");
    return false;
}

bool WorkspaceModel::setRadialEdgeFeather(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("setRadialEdgeFeather()");
    return false;
}

bool WorkspaceModel::moveLinearGradientHandle(const brisane::Uuid&, const brisane::Uuid&, bool, double, double)
{
    noteNotYetBuilt("moveLinearGradientHandle()");
    return false;
}

bool WorkspaceModel::placeLinearGradientHandles(const brisane::Uuid&, const brisane::Uuid&, double, double)
{
    noteNotYetBuilt("placeLinearGradientHandles()");
    return false;
}

bool WorkspaceModel::setLinearGradientStart(const brisane::Uuid&, const brisane::Uuid&, double, double)
{
    noteNotYetBuilt("setLinearGradientStart()");
    return false;
}

bool WorkspaceModel::setLinearGradientEnd(const brisane::Uuid&, const brisane::Uuid&, double, double)
{
    noteNotYetBuilt("setLinearGradientEnd()");
    return false;
}

bool WorkspaceModel::setRadialCenter(const brisane::Uuid&, const brisane::Uuid&, double, double)
{
    noteNotYetBuilt("setRadialCenter()");
    return false;
}

bool WorkspaceModel::resizeRadialComponentX(const brisane::Uuid&, const brisane::Uuid&, double, double, double)
{
    noteNotYetBuilt("resizeRadialComponentX()");
    return false;
}

bool WorkspaceModel::resizeRadialComponentY(const brisane::Uuid&, const brisane::Uuid&, double, double, double)
{
    noteNotYetBuilt("resizeRadialComponentY()");
    return false;
}

bool WorkspaceModel::rotateRadialComponent(const brisane::Uuid&, const brisane::Uuid&, double)
{
    noteNotYetBuilt("rotateRadialComponent()");
    return false;
}

void WorkspaceModel::removeColorSample(const brisane::Uuid&, const brisane::Uuid&, const brisane::Uuid&)
{
    noteNotYetBuilt("removeColorSample()");
}

void WorkspaceModel::clearColorSamples(const brisane::Uuid&, const brisane::Uuid&)
{
    noteNotYetBuilt("clearColorSamples()");
}

}  // namespace quessel
