#pragma once

#include <QWidget>

class QCheckBox;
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
// notice for colour negatives in the log-density stage, Mirror), the film-base group
// (FilmBaseControls), the density group (Pre-Saturation for the same colour negatives, the
// Density Endpoint Inset, "Show density endpoint area") and the reconvert group ("Reconvert",
// "Reconvert and Start Fresh…"). Rows write through the inspector's recipe binding; Mirror, the
// area switch and the reconvert buttons call the model instead. While the frame awaits a film
// base the source and reconvert groups and the density rows are disabled (the area switch stays
// available). Everything is read again by `refresh`.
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
    QCheckBox& mirrorCheckBox() const { return *mirror_; }
    QWidget& densityGroup() const { return *densityGroup_; }
    ConversionMenuRow& preSaturationRow() const { return *preSaturation_; }
    DensityInsetControl& densityInset() const { return *densityInset_; }
    QCheckBox& densityEndpointAreaCheckBox() const { return *densityArea_; }
    QWidget& reconvertGroup() const { return *reconvertGroup_; }
    QPushButton& reconvertButton() const { return *reconvert_; }
    QPushButton& reconvertAndStartFreshButton() const { return *startFresh_; }

private:
    void buildSourceGroup();
    void buildDensityGroup();
    void buildReconvertGroup();
    void refreshInputSource();
    void refreshAutomaticLine();
    void refreshProfile(bool colourControls);
    void refreshPreSaturation(bool colourControls);
    void refreshDensityEndpointArea();
    void mirrorClicked(bool mirrored);

    WorkspaceModel& model_;
    const RecipeBinding& recipe_;
    QWidget* sourceGroup_ = nullptr;
    ConversionMenuRow* inputSource_ = nullptr;
    ConversionMenuRow* filmType_ = nullptr;
    QLabel* automaticLine_ = nullptr;
    ConversionMenuRow* profile_ = nullptr;
    QLabel* olderRendering_ = nullptr;
    FilmBaseControls* filmBase_ = nullptr;
    QCheckBox* mirror_ = nullptr;
    QWidget* densityGroup_ = nullptr;
    ConversionMenuRow* preSaturation_ = nullptr;
    DensityInsetControl* densityInset_ = nullptr;
    QCheckBox* densityArea_ = nullptr;
    QWidget* reconvertGroup_ = nullptr;
    QPushButton* reconvert_ = nullptr;
    QPushButton* startFresh_ = nullptr;
};

}  // namespace quessel
