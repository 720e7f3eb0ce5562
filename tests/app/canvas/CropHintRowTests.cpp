// The crop tool's row of the canvas's hint bar: the hint, then the clamped straighten angle with
// its tooltip unless the angle is exactly 0.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/PreviewView.h"
#include "app/viewkit/ControlFonts.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

// The canvas of one frame with the crop tool active.
class CropHintRow : public ::testing::Test {
protected:
    CropHintRow()
    {
        view.resize(900, 600);
        view.show();
        model.selectFrames({frame});
        model.setActiveTool(WorkspaceModel::Tool::crop);
    }
    ~CropHintRow() override { model.setActiveTool(std::nullopt); }

    void straighten(double degrees)
    {
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[*model.jobIndex(frame)].recipe.straightenDegrees = degrees;
        });
    }

    test::ShellTestBench bench;
    WorkspaceModel& model = bench.model();
    PreviewView view{model, makeCanvasToolLayers};
    const brisane::Uuid frame = bench.workspace.addFrame("/scans/a.tif");
};

TEST_F(CropHintRow, ShowsTheHintAndTheAngleReadoutUnlessTheAngleIsExactlyZero)
{
    struct Case {
        double straighten;
        const char* readout;  // nullptr: none
    };
    for (const Case& test : {Case{0, nullptr}, Case{60, "45.0°"}, Case{-0.04, "-0.0°"}, Case{-12.34, "-12.3°"}}) {
        SCOPED_TRACE(test.straighten);
        straighten(test.straighten);
        const std::vector<QLabel*> labels = view.hintBar().labels();
        ASSERT_EQ(labels.size(), test.readout ? 2u : 1u);
        EXPECT_EQ(labels[0]->text(), "Drag corners to crop, or drag outside the box to straighten");
        if (test.readout) {
            EXPECT_EQ(labels[1]->text(), QString::fromUtf8(test.readout));
            EXPECT_EQ(labels[1]->toolTip(), "Straighten angle. Reset returns to 0°.");
        }
    }
}

// The angle is in the hint's font, the system font and not a monospaced face, with digits of
// equal width: it keeps its width as the angle changes.
TEST_F(CropHintRow, TheAngleIsInTheSystemFontWithDigitsOfEqualWidth)
{
    const auto angleLabel = [&](double degrees) {
        straighten(degrees);
        const std::vector<QLabel*> labels = view.hintBar().labels();
        EXPECT_EQ(labels.size(), 2u);
        return labels.back();
    };
    for (const double scale : {1.15, 1.75}) {
        SCOPED_TRACE(scale);
        view.setTextScale(scale);
        QLabel* ones = angleLabel(-11.1);
        const QFontInfo shown(ones->font());
        EXPECT_EQ(shown.family(), QFontInfo(QGuiApplication::font()).family());
        EXPECT_FALSE(shown.fixedPitch());
        EXPECT_NEAR(logicalSizeOfFont(ones->font(), ones), 10 * scale, 0.01);
        const int width = ones->sizeHint().width();
        EXPECT_EQ(angleLabel(-18.8)->sizeHint().width(), width);
        EXPECT_EQ(angleLabel(-40.4)->sizeHint().width(), width);
        EXPECT_EQ(angleLabel(-40.4)->text(), "-40.4°");
    }
}

}  // namespace
}  // namespace quessel
