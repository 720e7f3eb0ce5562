#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quessel {

class ConversionMenuRow;
class DensityInsetControl;
class FilmBaseControls;
class RecipeBinding;
class WorkspaceModel;

// The CONVERSION section's content for the active frame, in groups divided by lines: the
// source group (Input source only for a scan with a RAW file beside it, Film type, the
// automatic film-type line while the film type is automatic, Profile with its older-rendering
// notice for colour negatives in the log-density stage), the film-base group (FilmBaseControls),
// the density group (Pre-Saturation
// for the same colour negatives, the Density Endpoint Inset) and the reconvert group
// ("Reconvert and Start Fresh…"). Rows write through the inspector's recipe binding; while
// the frame awaits a film base the source and reconvert groups and the density rows are
// disabled. Everything is read again by `refresh`.
class ConversionSection : public QWidget {
public:
    ConversionSection(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent = nullptr);

    void refresh();

    QWidget& sourceGroup() const { return *sourceGroup_; }
    ConversionMenuRow& inputSourceRow() const { return *inputSource_; }
    ConversionMenuRow& filmTypeRow() const { return *filmType_; }
    QLabel& automaticFilmTypeLine() const { return *automaticLine_; }
    ConversionMenuRow& profileRow() const { return *profile_; }
    QLabel& olderRenderingNotice() const { return *olderRendering_; }
    FilmBaseControls& filmBaseGroup() const { return *filmBase_; }
    QWidget& densityGroup() const { return *densityGroup_; }
    ConversionMenuRow& preSaturationRow() const { return *preSaturation_; }
    DensityInsetControl& densityInset() const { return *densityInset_; }
    QWidget& reconvertGroup() const { return *reconvertGroup_; }
    QPushButton& reconvertAndStartFreshButton() const { return *startFresh_; }

private:
    void buildSourceGroup();
    void buildDensityGroup();
    void buildReconvertGroup();
    void refreshInputSource();
    void refreshAutomaticLine();
    void refreshProfile(bool colourControls);
    void refreshPreSaturation(bool colourControls);

    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    QWidget* sourceGroup_ = nullptr;
    ConversionMenuRow* inputSource_ = nullptr;
    ConversionMenuRow* filmType_ = nullptr;
    QLabel* automaticLine_ = nullptr;
    ConversionMenuRow* profile_ = nullptr;
    QLabel* olderRendering_ = nullptr;
    FilmBaseControls* filmBase_ = nullptr;
    QWidget* densityGroup_ = nullptr;
    ConversionMenuRow* preSaturation_ = nullptr;
    DensityInsetControl* densityInset_ = nullptr;
    QWidget* reconvertGroup_ = nullptr;
    QPushButton* startFresh_ = nullptr;
};

}  // namespace quessel
