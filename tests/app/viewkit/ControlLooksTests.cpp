// The shared control looks: what each button look fills, borders and labels with in every
// state, the row foreground rule, the exported check mark and the text-size metrics; and the
// looks as the style draws them: a button grabbed in each state, its fill, border, label and
// symbol sampled against the palette's colours composited over the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <optional>
#include <string>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "app/viewkit/ButtonLooks.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"
#include "support/PictureColours.h"
#include "support/PictureInk.h"

namespace quessel {
namespace {

// A resting colour with three different channels, so a swapped channel or a palette colour
// returned in its place would fail the comparison.
constexpr SRGBColor resting{1, 2, 3};

// One state and the look expected for it. `name` becomes part of the test's name, so it must be
// unique within its suite and hold only letters, digits and underscores.
struct LookCase {
    std::string name;
    ButtonState state;
    PaintColor fill;
    PaintColor border;
    SRGBColor label;
    double opacity;
    bool lit;
};

// The parameter is a whole row of the table, so each state runs and fails as a test of its own.
class ActionButtonLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(ActionButtonLookTest, FillBorderLabelAndOpacityFollowTheState)
{
    const LookCase& row = GetParam();
    const ButtonLook look = actionButtonLook(row.state, resting);
    EXPECT_EQ(look.fill, row.fill);
    EXPECT_EQ(look.border, row.border);
    // The width is not a column because an action button's border stays at 1 in every state
    // listed.
    EXPECT_EQ(look.borderWidth, 1);
    EXPECT_EQ(look.label, std::optional<SRGBColor>(row.label));
    EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
    EXPECT_EQ(look.lit, row.lit);
}

// The states are given as enabled, hovered, pressed. Pressed beats hovered for the fill, while the
// border keeps the lit fill's colour in both. Disabled beats both: the button looks as it does at
// rest, with only the opacity lowered to 0.7.
INSTANTIATE_TEST_SUITE_P(
    States, ActionButtonLookTest,
    testing::Values(
        LookCase{"resting", {true, false, false}, {Palette::buttonFill}, {Palette::buttonBorder}, resting, 1, false},
        LookCase{"hovered", {true, true, false}, {Palette::buttonLitFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"pressed", {true, false, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"pressedAndHovered", {true, true, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"disabledUnderThePointer", {false, true, false}, {Palette::buttonFill}, {Palette::buttonBorder},
                 resting, 0.7, false},
        LookCase{"disabledAndPressed", {false, true, true}, {Palette::buttonFill}, {Palette::buttonBorder}, resting,
                 0.7, false}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

// Shares its row type with the action button, since both looks are described by the same fields.
class IconButtonLookTest : public testing::TestWithParam<LookCase> {};

TEST_P(IconButtonLookTest, FillBorderLabelAndOpacityFollowTheState)
{
    const LookCase& row = GetParam();
    const ButtonLook look = iconButtonLook(row.state, resting);
    EXPECT_EQ(look.fill, row.fill);
    EXPECT_EQ(look.border, row.border);
    EXPECT_EQ(look.label, std::optional<SRGBColor>(row.label));
    EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
    EXPECT_EQ(look.lit, row.lit);
}

INSTANTIATE_TEST_SUITE_P(
    States, IconButtonLookTest,
    testing::Values(
        LookCase{"resting", {true, false, false}, {Palette::buttonFill, 0.72}, {Palette::buttonBorder}, resting, 1,
                 false},
        LookCase{"hovered", {true, true, false}, {Palette::buttonLitFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"pressed", {true, true, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill},
                 Palette::buttonLitText, 1, true},
        LookCase{"disabledUnderThePointer", {false, true, true}, {Palette::buttonFill, 0.72}, {Palette::buttonBorder},
                 resting, 0.7, false}),
    [](const testing::TestParamInfo<LookCase>& info) { return info.param.name; });

// Has a border width, which selection changes, and no label, because the row look supplies none.
// `emphasized` is compared with the look's `lit`.
struct RowCase {
    std::string name;
    ButtonState state;
    PaintColor fill;
    PaintColor border;
    double borderWidth;
    double opacity;
    bool emphasized;
};

class RowButtonLookTest : public testing::TestWithParam<RowCase> {};

// The fill is settled in this order: pressed 0.45, selected and hovered 0.38, hovered 0.28,
// selected 0.24, and otherwise the panel background at 0.55. The border depends on selection
// alone, so a pressed row that is selected still has the accent border of width 2.
TEST_P(RowButtonLookTest, FirstMatchingFillWinsAndSelectionBordersTheRow)
{
    const RowCase& row = GetParam();
    const ButtonLook look = rowButtonLook(row.state);
    EXPECT_EQ(look.fill, row.fill);
    EXPECT_EQ(look.border, row.border);
    EXPECT_EQ(look.borderWidth, row.borderWidth);
    EXPECT_FALSE(look.label.has_value()) << "a row's content chooses its own colour";
    EXPECT_DOUBLE_EQ(look.opacity, row.opacity);
    EXPECT_EQ(look.lit, row.emphasized);
}

// The fourth flag of a state is selection. Unlike the action and icon looks, a disabled row keeps
// its hover or selection fill and stays lit; being disabled only lowers its opacity to 0.7.
INSTANTIATE_TEST_SUITE_P(
    States, RowButtonLookTest,
    testing::Values(
        RowCase{"resting", {true, false, false, false}, {Palette::panelBackground, 0.55}, {Palette::buttonBorder, 0.7},
                1, 1, false},
        RowCase{"hovered", {true, true, false, false}, {Palette::accent, 0.28}, {Palette::buttonBorder, 0.7}, 1, 1,
                true},
        RowCase{"selected", {true, false, false, true}, {Palette::accent, 0.24}, {Palette::accent}, 2, 1, true},
        RowCase{"selectedAndHovered", {true, true, false, true}, {Palette::accent, 0.38}, {Palette::accent}, 2, 1,
                true},
        RowCase{"pressed", {true, true, true, false}, {Palette::accent, 0.45}, {Palette::buttonBorder, 0.7}, 1, 1,
                true},
        RowCase{"pressedAndSelected", {true, true, true, true}, {Palette::accent, 0.45}, {Palette::accent}, 2, 1, true},
        RowCase{"disabledSelectedStillEmphasised", {false, false, false, true}, {Palette::accent, 0.24},
                {Palette::accent}, 2, 0.7, true},
        RowCase{"disabledHovered", {false, true, false, false}, {Palette::accent, 0.28}, {Palette::buttonBorder, 0.7},
                1, 0.7, true}),
    [](const testing::TestParamInfo<RowCase>& info) { return info.param.name; });

// No value means that nothing is painted at all, which differs from a transparent or
// background-coloured fill. Hovering and pressing give the same fill, and a disabled button gets
// none even while pressed.
TEST(BorderlessButton, IsFilledFlatOnlyWhileLit)
{
    const struct {
        const char* name;
        ButtonState state;
        std::optional<PaintColor> fill;
    } cases[] = {
        {"at rest", {true, false, false}, std::nullopt},
        {"under the pointer", {true, true, false}, PaintColor{Palette::buttonFill, 0.6}},
        {"pressed", {true, false, true}, PaintColor{Palette::buttonFill, 0.6}},
        {"disabled under the pointer", {false, true, false}, std::nullopt},
        {"disabled and pressed", {false, true, true}, std::nullopt},
    };
    // The name is streamed into the failure message because all the states run inside one test.
    for (const auto& each : cases)
        EXPECT_EQ(borderlessButtonFill(each.state), each.fill) << each.name;
}

// The four calls cover both values of the emphasis flag, with and without an override. An override
// is returned as it is, even on an emphasised row, so emphasis cannot recolour a row that has
// chosen its own colour.
TEST(RowForeground, OverrideWinsOverEmphasisWhichWinsOverRest)
{
    constexpr SRGBColor rest{10, 20, 30};
    constexpr SRGBColor override{200, 100, 0};
    EXPECT_EQ(rowForeground(rest, std::nullopt, false), rest);
    EXPECT_EQ(rowForeground(rest, std::nullopt, true), Palette::textPrimary);
    EXPECT_EQ(rowForeground(rest, override, false), override);
    EXPECT_EQ(rowForeground(rest, override, true), override);
}

TEST(ExportedCheck, IsPositiveExceptInsideALitActionButton)
{
    // The argument says whether the mark sits inside a lit action button, where it takes the
    // label's colour to stay readable on the light fill.
    EXPECT_EQ(exportedCheckColor(false), Palette::positive);
    EXPECT_EQ(exportedCheckColor(true), Palette::buttonLitText);
    // A disabled action button under the pointer is not lit, so its check mark stays positive.
    EXPECT_EQ(exportedCheckColor(actionButtonLook({false, true, true}, resting).lit), Palette::positive);
}

// One text size and the six metrics expected at it, in points.
struct MetricsCase {
    TextSizeStep step;
    double font, actionSide, rowSide, rowVertical, actionVertical, minimumHeight;
};

TEST(ControlMetrics, EveryTextSizeStepScalesTheBaseSizes)
{
    // Each column is a base size times the step's scale: 13, 10, 8, 6, 4 and 28 at 1.15, 1.3, 1.5
    // and 1.75. Small gives a font of 13 × 1.15 = 14.95 and a minimum height of 28 × 1.15 = 32.2;
    // a changed scale therefore touches a full row and a changed base a full column.
    const MetricsCase table[] = {
        {TextSizeStep::small, 14.95, 11.5, 9.2, 6.9, 4.6, 32.2},
        {TextSizeStep::medium, 16.9, 13, 10.4, 7.8, 5.2, 36.4},
        {TextSizeStep::large, 19.5, 15, 12, 9, 6, 42},
        {TextSizeStep::extraLarge, 22.75, 17.5, 14, 10.5, 7, 49},
    };
    for (const MetricsCase& row : table) {
        // Adds the step's name to any failure in this pass, since the checks below do not say
        // which row they belong to.
        SCOPED_TRACE(std::string(toString(row.step)));
        const ControlMetrics metrics = controlMetrics(row.step);
        // Products such as 13 × 1.15 have no exact binary value, so the metrics are compared
        // within a tiny tolerance.
        EXPECT_NEAR(metrics.labelFontSize, row.font, 1e-9);
        EXPECT_NEAR(metrics.actionSidePadding, row.actionSide, 1e-9);
        EXPECT_NEAR(metrics.rowSidePadding, row.rowSide, 1e-9);
        EXPECT_NEAR(metrics.rowVerticalPadding, row.rowVertical, 1e-9);
        EXPECT_NEAR(metrics.actionVerticalPadding, row.actionVertical, 1e-9);
        EXPECT_NEAR(metrics.minimumControlHeight, row.minimumHeight, 1e-9);
    }
}

// Ties together constants that are declared separately but must look the same, so changing one of
// a pair without the other fails here. The last two pin actual channel values, which comparisons
// between constants could not do.
TEST(PaletteColours, SharedValuesAreTheirOwnConstantsWithTheSameValue)
{
    EXPECT_EQ(Palette::labelText, Palette::textSecondary);
    EXPECT_EQ(Palette::statusProgress, Palette::progress);
    EXPECT_EQ(Palette::panelBackground, Palette::titlebarBrandText);
    EXPECT_EQ(Palette::titlebarBand, (SRGBColor{218, 218, 218}));
    EXPECT_EQ(Palette::accent, (SRGBColor{78, 141, 156}));
}

// --- As the style draws them ---

// Colours a drawn button is checked with: the background it sits on and resting colours no
// palette colour shares, the symbol's own one different from its label's.
constexpr SRGBColor background = Palette::panelSurface;
constexpr SRGBColor restingLabel = Palette::accentLight;
constexpr SRGBColor restingSymbol = Palette::caution;

// What one drawn button must show. `opacity` applies to the whole button and multiplies the
// opacities that `fill` and `border` carry themselves.
struct DrawnCase {
    std::string name;
    ButtonState state;
    PaintColor fill;
    PaintColor border;
    double borderWidth;
    SRGBColor label;
    SRGBColor symbol;
    double opacity;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawnCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const DrawnCase& row, std::ostream* out)
{
    *out << row.name;
}

// A solid square of the project's symbols: every pixel of it is the symbol's colour once tinted.
QIcon solidSymbol()
{
    // The same 24 points as the icon size set in drawnButton(), so the square is not rescaled and
    // keeps its solid inside. The black is only a shape to be tinted and is not expected in any
    // picture.
    QPixmap square(24, 24);
    square.fill(Qt::black);
    return asSymbol(QIcon(square));
}

// A push button of `kind` in `state` on a plain background, with `symbol` when it is not null,
// grabbed.
QImage drawnButton(ButtonLookKind kind, ButtonState state, const QString& text, const QIcon& symbol)
{
    // The holder is grabbed, not the button, so that translucent fills are composited over a known
    // colour. It must fill its own background for that to happen.
    QWidget holder;
    holder.setAutoFillBackground(true);
    QPalette colours = holder.palette();
    colours.setColor(QPalette::Window, toQColor(background));
    holder.setPalette(colours);
    // The holder owns the button and takes it along when it goes out of scope.
    auto* button = new QPushButton(text, &holder);
    QFont font = button->font();
    // Large and bold, so that the strokes contain pixels fully covered by the label's colour. With
    // thin strokes antialiasing would leave only mixtures of label and fill.
    font.setPixelSize(40);
    font.setBold(true);
    button->setFont(font);
    setButtonLook(*button, kind);
    // The label and the symbol get different resting colours, so a button that paints one with the
    // other's colour is caught.
    setRestingForeground(*button, restingLabel);
    setSymbolRestingForeground(*button, restingSymbol);
    setRowSelected(*button, state.selected);
    if (!symbol.isNull()) {
        button->setIcon(symbol);
        button->setIconSize(QSize(24, 24));
    }
    button->setEnabled(state.enabled);
    // No real pointer is involved. Qt's style options take the hovered state from this attribute,
    // so setting it is enough to have the button drawn as hovered.
    button->setAttribute(Qt::WA_UnderMouse, state.hovered);
    button->setDown(state.pressed);
    // The style's polishing can affect fonts and sizes, so it is completed before the size hint is
    // read.
    button->ensurePolished();
    // A button with only a symbol would hug its icon; the minimum of 120 leaves bare fill and a
    // straight stretch of border to sample.
    const QSize size(std::max(button->sizeHint().width(), 120), button->sizeHint().height());
    button->setGeometry(QRect(QPoint(0, 0), size));
    holder.resize(size);
    return holder.grab().toImage();
}

// The pixel of the button's inside (its border and corners left out) farthest from its fill: a
// stroke of the label or the symbol's square.
QColor farthestFromFill(const QImage& image, SRGBColor fill)
{
    return test::inkOn(image, image.rect().adjusted(8, 4, -8, -4), fill);
}

// Combines a kind of button with one of its rows. Each instantiation at the end of the file
// supplies a single kind, because the expected colours differ between kinds.
class DrawnButtonTest : public testing::TestWithParam<std::tuple<ButtonLookKind, DrawnCase>> {};

// Each part is compared with a colour computed by the same blending the painter does, from the
// bottom up: background, fill, border, then symbol or label over the fill.
TEST_P(DrawnButtonTest, FillBorderLabelAndSymbolAreThePalettesColoursComposited)
{
    const auto& [kind, row] = GetParam();
    // Channels are rounded at each blending step, so an exact match cannot be expected.
    constexpr int tolerance = 2;
    // The fill at the rest's opacity over the background; the border on top of the fill's
    // antialiased half pixel at a 1-point edge (a 2-point border lies outside the fill).
    const SRGBColor fill = test::paintedOver(row.fill.color, row.fill.opacity * row.opacity, background);
    // A border of width 1 covers half of the fill's edge pixel, so 1 − 0.5 = 0.5 of the fill shows
    // under it. For width 2 the result is 0, and the border lies directly on the background.
    const double fillOnEdge = std::max(0.0, 1 - row.borderWidth / 2);
    const SRGBColor underBorder =
        test::paintedOver(row.fill.color, row.fill.opacity * row.opacity * fillOnEdge, background);
    // The border's own opacity and the button's multiply: a disabled row's border has 0.7 × 0.7 =
    // 0.49.
    const SRGBColor border = test::paintedOver(row.border.color, row.border.opacity * row.opacity, underBorder);

    // Drawn without text, so the pixel farthest from the fill can only come from the symbol.
    const QImage symbolOnly = drawnButton(kind, row.state, {}, solidSymbol());
    const int middle = symbolOnly.height() / 2;
    EXPECT_TRUE(test::isNearColour(symbolOnly.pixelColor(4, middle), fill, tolerance))
        << "fill " << test::describeColour(symbolOnly.pixelColor(4, middle));
    // The middle of the top row of pixels, away from the rounded corners, where the border is a
    // straight line.
    const QColor edge = symbolOnly.pixelColor(symbolOnly.width() / 2, 0);
    EXPECT_TRUE(test::isNearColour(edge, border, tolerance)) << "border " << test::describeColour(edge);
    // The symbol is blended over the computed fill and not over the background, since it is
    // painted on top of the fill at the button's opacity.
    const QColor symbol = farthestFromFill(symbolOnly, fill);
    EXPECT_TRUE(test::isNearColour(symbol, test::paintedOver(row.symbol, row.opacity, fill), tolerance))
        << "symbol " << test::describeColour(symbol);

    if (kind == ButtonLookKind::icon)
        return;  // its label is the symbol
    // A second picture with text and no icon, for the same reason. The upright stems of the letter
    // H give wide areas in the label's full colour.
    const QImage textOnly = drawnButton(kind, row.state, QStringLiteral("HH"), QIcon());
    const QColor label = farthestFromFill(textOnly, fill);
    EXPECT_TRUE(test::isNearColour(label, test::paintedOver(row.label, row.opacity, fill), tolerance))
        << "label " << test::describeColour(label);
}

// An auto-raised tool button is the borderless face: a flat fill while lit or checked, nothing
// at rest or disabled, and never an outline at its edge.
TEST(DrawnBorderlessButton, IsAFlatFillWhileLitOrCheckedWithoutAnOutline)
{
    // The one fill that hovered, pressed and checked buttons share, already blended over the
    // background.
    const SRGBColor lit = test::paintedOver(Palette::buttonFill, 0.6, background);
    const struct {
        const char* name;
        bool enabled, hovered, pressed, checked;
        bool filled;
    } cases[] = {
        {"at rest", true, false, false, false, false},
        {"under the pointer", true, true, false, false, true},
        {"pressed", true, true, true, false, true},
        {"checked", true, false, false, true, true},
        {"disabled under the pointer", false, true, false, false, false},
    };
    for (const auto& each : cases) {
        QWidget holder;
        holder.setAutoFillBackground(true);
        QPalette colours = holder.palette();
        colours.setColor(QPalette::Window, toQColor(background));
        holder.setPalette(colours);
        auto* button = new QToolButton(&holder);
        button->setAutoRaise(true);
        // Must come before setChecked(), which has no effect on a button that is not checkable.
        button->setCheckable(each.checked);
        button->setChecked(each.checked);
        button->setEnabled(each.enabled);
        button->setAttribute(Qt::WA_UnderMouse, each.hovered);
        button->setDown(each.pressed);
        button->setGeometry(0, 0, 40, 30);
        holder.resize(40, 30);
        const QImage face = holder.grab().toImage();
        // Close to the left side at half height, inside the edge and clear of the middle, where
        // the button's content would be.
        const QColor inside = face.pixelColor(4, 15);
        EXPECT_TRUE(test::isNearColour(inside, each.filled ? lit : background, 2))
            << each.name << ": fill " << test::describeColour(inside);
        const QColor edge = face.pixelColor(0, 15);
        // The flat fill covers half of the outermost pixel, so a blend of 0.5 is expected there.
        // For an unfilled button the background over itself gives the background again, and an
        // outline would shift the colour in either case.
        EXPECT_TRUE(test::isNearColour(edge, test::paintedOver(each.filled ? lit : background, 0.5, background), 2))
            << each.name << ": edge " << test::describeColour(edge);
    }
}

// Whether some pixel of the picture is within `tolerance` of `colour` in each channel.
bool showsColour(const QImage& picture, const QColor& colour, int tolerance)
{
    // Stops at the first match, so it proves that the colour is present but says nothing about
    // where or how much of it there is.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (test::isNearColour(picture.pixelColor(x, y), {std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                                                              std::uint8_t(colour.blue())},
                                   tolerance))
                return true;
    return false;
}

// The most colourful pixel of an icon's picture: what must survive its drawing.
QColor mostColourful(const QIcon& icon)
{
    const QImage picture = icon.pixmap(24, 24).toImage();
    // Starts out invalid, and stays so when the picture has no fully opaque pixel.
    QColor best;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            // Partly transparent pixels are passed over because they would blend with the button's
            // fill and not keep their colour. The first opaque pixel replaces the invalid start,
            // and later ones win only by a higher saturation.
            if (seen.alpha() == 255 && (!best.isValid() || seen.hsvSaturation() > best.hsvSaturation()))
                best = seen;
        }
    return best;
}

// Only the project's own symbols are shapes to fill with their label's colour: an icon of the
// platform (a file dialog's Open button, or any picture in colours) keeps its colours on a button
// of every look, at rest and lit, and a symbol is filled.
TEST(SymbolTint, OnlyTheProjectsSymbolsTakeTheirLabelsColour)
{
    QPixmap twoColours(24, 24);
    twoColours.fill(QColor(40, 110, 220));
    {
        // The braces end the painter before the pixmap is handed on, as a pixmap should not be
        // copied while it is being painted.
        QPainter painter(&twoColours);
        painter.fillRect(12, 0, 12, 24, QColor(240, 200, 40));
    }
    const QIcon pictureIcon(twoColours);
    // Depends on the platform's style and may have no picture at all, so its drawing is checked
    // further down only when it is not null.
    const QIcon platformOpen = QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton);
    // The rest of the test means something only if the two kinds of icon are told apart, so a
    // failure here ends it.
    ASSERT_FALSE(isSymbol(pictureIcon));
    ASSERT_FALSE(isSymbol(platformOpen));
    ASSERT_TRUE(isSymbol(symbolIcon(":/icons/trash.svg")));

    for (const ButtonLookKind kind : {ButtonLookKind::action, ButtonLookKind::icon, ButtonLookKind::row})
        for (const bool lit : {false, true}) {
            SCOPED_TRACE(std::to_string(int(kind)) + (lit ? " lit" : " at rest"));
            // Lit is reached by hovering, which lights all three looks.
            const ButtonState state{true, lit, false};
            const QImage picture = drawnButton(kind, state, {}, pictureIcon);
            // Both colours must survive: a tint over the icon's shape would turn the whole square
            // into one colour, and a check of one colour might miss a partial change.
            EXPECT_TRUE(showsColour(picture, QColor(40, 110, 220), 2)) << "its blue";
            EXPECT_TRUE(showsColour(picture, QColor(240, 200, 40), 2)) << "its yellow";
            if (!platformOpen.isNull()) {
                const QColor own = mostColourful(platformOpen);
                EXPECT_TRUE(showsColour(drawnButton(kind, state, QStringLiteral("Open"), platformOpen), own, 8))
                    << "the platform's Open keeps " << test::describeColour(own);
            }
        }

    // Calls the tinting directly, without a button. The colours meet at x = 12, so x = 4 lies in
    // the blue half and x = 20 in the yellow one.
    const QPixmap kept = tintedIconPixmap(pictureIcon, QSize(24, 24), 1, Palette::textPrimary);
    EXPECT_EQ(kept.toImage().pixelColor(4, 12), QColor(40, 110, 220));
    EXPECT_EQ(kept.toImage().pixelColor(20, 12), QColor(240, 200, 40));
    const QImage filled = tintedIconPixmap(symbolIcon(":/icons/trash.svg"), QSize(24, 24), 1, Palette::textPrimary).toImage();
    // Counts the pixels checked, since the loop would pass without testing anything if the icon
    // failed to load or came out empty.
    int solid = 0;
    for (int y = 0; y < filled.height(); ++y)
        for (int x = 0; x < filled.width(); ++x)
            if (filled.pixelColor(x, y).alpha() == 255) {
                // Only fully opaque pixels are compared; the antialiased rim carries the colour at
                // partial alpha, where rounding could disturb it.
                ++solid;
                EXPECT_TRUE(test::isNearColour(filled.pixelColor(x, y), Palette::textPrimary, 1)) << x << "," << y;
            }
    EXPECT_GT(solid, 0) << "the trash's shape, filled";
}

// Leaves out the kind, since every instantiation below has its own prefix and a single kind. Names
// such as "resting" recur across them without clashing.
std::string drawnCaseName(const testing::TestParamInfo<std::tuple<ButtonLookKind, DrawnCase>>& info)
{
    return std::get<1>(info.param).name;
}

// An action button's label and symbol rest in its resting colour and turn dark on the light fill
// while lit; disabled, it stays unlit at 0.7.
INSTANTIATE_TEST_SUITE_P(
    ActionLook, DrawnButtonTest,
    testing::Combine(
        testing::Values(ButtonLookKind::action),
        testing::Values(
            DrawnCase{"resting", {true, false, false}, {Palette::buttonFill}, {Palette::buttonBorder}, 1, restingLabel,
                      restingLabel, 1},
            DrawnCase{"hovered", {true, true, false}, {Palette::buttonLitFill}, {Palette::buttonLitFill}, 1,
                      Palette::buttonLitText, Palette::buttonLitText, 1},
            DrawnCase{"pressed", {true, true, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill}, 1,
                      Palette::buttonLitText, Palette::buttonLitText, 1},
            DrawnCase{"disabledUnderThePointer", {false, true, false}, {Palette::buttonFill}, {Palette::buttonBorder},
                      1, restingLabel, restingLabel, 0.7})),
    drawnCaseName);

// An icon button is a chip: the button fill at 0.72 at rest, light while lit.
INSTANTIATE_TEST_SUITE_P(
    IconLook, DrawnButtonTest,
    testing::Combine(
        testing::Values(ButtonLookKind::icon),
        testing::Values(
            DrawnCase{"resting", {true, false, false}, {Palette::buttonFill, 0.72}, {Palette::buttonBorder}, 1,
                      restingLabel, restingLabel, 1},
            DrawnCase{"hovered", {true, true, false}, {Palette::buttonLitFill}, {Palette::buttonLitFill}, 1,
                      Palette::buttonLitText, Palette::buttonLitText, 1},
            DrawnCase{"pressed", {true, true, true}, {Palette::buttonPressedFill}, {Palette::buttonLitFill}, 1,
                      Palette::buttonLitText, Palette::buttonLitText, 1},
            DrawnCase{"disabledUnderThePointer", {false, true, false}, {Palette::buttonFill, 0.72},
                      {Palette::buttonBorder}, 1, restingLabel, restingLabel, 0.7})),
    drawnCaseName);

// A row is flat: its title and its symbol rest each in their own colour and brighten together
// to the primary text colour while the row is selected, hovered or pressed.
INSTANTIATE_TEST_SUITE_P(
    RowLook, DrawnButtonTest,
    testing::Combine(
        testing::Values(ButtonLookKind::row),
        testing::Values(
            DrawnCase{"resting", {true, false, false, false}, {Palette::panelBackground, 0.55},
                      {Palette::buttonBorder, 0.7}, 1, restingLabel, restingSymbol, 1},
            DrawnCase{"hovered", {true, true, false, false}, {Palette::accent, 0.28}, {Palette::buttonBorder, 0.7}, 1,
                      Palette::textPrimary, Palette::textPrimary, 1},
            DrawnCase{"selected", {true, false, false, true}, {Palette::accent, 0.24}, {Palette::accent}, 2,
                      Palette::textPrimary, Palette::textPrimary, 1},
            DrawnCase{"selectedAndHovered", {true, true, false, true}, {Palette::accent, 0.38}, {Palette::accent}, 2,
                      Palette::textPrimary, Palette::textPrimary, 1},
            DrawnCase{"pressed", {true, true, true, false}, {Palette::accent, 0.45}, {Palette::buttonBorder, 0.7}, 1,
                      Palette::textPrimary, Palette::textPrimary, 1},
            DrawnCase{"disabled", {false, false, false, false}, {Palette::panelBackground, 0.55},
                      {Palette::buttonBorder, 0.7}, 1, restingLabel, restingSymbol, 0.7})),
    drawnCaseName);

}  // namespace
}  // namespace quessel
