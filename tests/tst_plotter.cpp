/*
 * Drives a shown plot widget with synthetic mouse, key and wheel events and judges it by the
 * pixels it paints. Plot sets up the widget with a known size and view, and its picture() renders
 * it into an image, which the checks search for the curve's colour or compare with an image
 * painted here by the same rules. Views are read back through getCurZoomPlotSettings, and signal
 * spies count how often the widget reports a change. The expected numbers depend on the widget's
 * margins, so a change of layout moves many of the pixel positions used here.
 */
#include "measure/plotter.h"

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTranslator>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// The test widget's plot area is 301 x 201 pixels: x from 80 to 380, y from
// 30 to 230; curves are clipped to 81..379 and 31..229.
constexpr int Width = 416;
// The margins take 116 pixels of the width and 81 of the height, which leaves 300 and 200 pixel
// steps between the edges. With the usual view of 0..3000 s and 0..100, a pixel is 10 s wide and
// half a unit high.
constexpr int Height = 281;
// One pixel inside the frame on each side, 299 x 199 pixels, so a curve does not paint over the
// frame.
const QRect CurveClip(QPoint(81, 31), QPoint(379, 229));
// The colour that curve 0 is looked for in. qRgb sets full alpha, as the pixels of an RGB32 image
// have, so the two compare as plain integers.
const QRgb Red = qRgb(255, 0, 0);

PlotSettings makeView(double minX, double maxX, double minY = 0, double maxY = 100, int xTicks = 5,
                      int yTicks = 5)
{
    PlotSettings view;
    view.minX = minX;
    view.maxX = maxX;
    view.numXTicks = xTicks;
    view.minY = minY;
    view.maxY = maxY;
    view.numYTicks = yTicks;
    return view;
}

// A shown plot of the test size with one view.
struct Plot
{
    explicit Plot(const PlotSettings &view = makeView(0, 3000), QSize size = QSize(Width, Height))
    {
        // The size comes before the view, so the view is set on a widget that already has the size
        // the pixel positions assume.
        plotter.resize(size);
        plotter.show();
        plotter.setPlotSettings(view);
    }

    // What the widget paints, without its buttons and focus frame.
    QImage picture()
    {
        // The focus frame would add pixels to the picture. The buttons stay out because
        // DrawChildren is not among the render flags.
        plotter.clearFocus();
        QImage image(plotter.size(), QImage::Format_RGB32);
        plotter.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }

    // Finds a button by its object name and gives null for an unknown one, so renaming a button in
    // the widget breaks the lookups here.
    QToolButton *button(const char *name) { return plotter.findChild<QToolButton *>(name); }

    // The button is the one that caused the event, held is the state after it: a move has no
    // causing button, and releasing the last button leaves none held.
    void mouse(QEvent::Type type, Qt::MouseButton button, const QPoint &pos, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(pos), plotter.mapToGlobal(QPointF(pos)), button, held,
                          Qt::NoModifier);
        // sendEvent delivers at once, so the widget has handled the event when this returns and no
        // event loop has to run.
        QApplication::sendEvent(&plotter, &event);
    }

    void drag(Qt::MouseButton button, const QPoint &from, const QPoint &to)
    {
        mouse(QEvent::MouseButtonPress, button, from, button);
        mouse(QEvent::MouseMove, Qt::NoButton, to, button);
        mouse(QEvent::MouseButtonRelease, button, to, Qt::NoButton);
    }

    Plotter plotter;
};

// The area has to lie within the image. Its last row and column count too, since QRect's bottom()
// and right() are inclusive; an inverted area runs no loop and gives 0.
int countPixels(const QImage &image, QRgb colour, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == colour;
    }
    return count;
}

int countPixels(const QImage &image, QRgb colour)
{
    return countPixels(image, colour, image.rect());
}

int countOtherPixels(const QImage &image, QRgb colour, const QRect &area)
{
    return area.width() * area.height() - countPixels(image, colour, area);
}

// The pixel of a point in a view of the test widget: the mapping of the
// plot area, rounded to the nearest pixel.
QPointF pixelOf(const PlotSettings &view, const QPointF &point)
{
    // Times grow to the right from column 80, values upwards from row 230. The result stays in
    // floating point: in a view of 0..100 a value of 1e12 lands near row -2e12, far outside the
    // range of int.
    const double x = 80 + 300 * (point.x() - view.minX) / (view.maxX - view.minX);
    const double y = 230 - 200 * (point.y() - view.minY) / (view.maxY - view.minY);
    // floor(x + 0.5) sends halves upwards on both sides of zero: -2.5 becomes -2, where rounding
    // away from zero would give -3.
    return QPointF(std::floor(x + 0.5), std::floor(y + 0.5));
}

bool sameIcon(const QIcon &icon, const QString &file)
{
    return icon.pixmap(32).toImage() == QIcon(file).pixmap(32).toImage();
}

QString timeText(qint64 seconds, bool minutes)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toString(minutes ? "dd.MM.yyyy\nhh:mm" : "dd.MM.yyyy\nhh:mm:ss");
}

struct ValueText
{
    // Top left corner, in widget pixels, of the 60 x 20 box in which the text is centred.
    QPoint topLeft;
    QString text;
};

} // namespace

// Lets both types serve as columns of test data. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PlotSettings)
Q_DECLARE_METATYPE(QList<ValueText>)

// The plot widget: where points land, what a full redraw and an appended
// point draw, trimming at the point limit, the zoom stack, the rubber band,
// wheel, keys and buttons, the read-out line, labels and the image files.
class tst_Plotter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that its _data partner adds and finds the partner by
    // name, so the two must be renamed together.
    void pointMapping_data();
    void pointMapping();
    void linesAreClippedToTheFrame();
    void fullRedrawDrawsEverySegment_data();
    void fullRedrawDrawsEverySegment();
    void appendedPointsMatchFullRedraw_data();
    void appendedPointsMatchFullRedraw();
    void appendingKeepsPointMode();
    void trimmingAtThePointLimit();
    void trimmingMovesTheViewsLeftEdge();
    void nonFinitePointsAreNotStored();
    void viewsThatCannotBeDrawnAreRefused_data();
    void viewsThatCannotBeDrawnAreRefused();
    void narrowViewWithFarPoints();
    void rubberBand_data();
    void rubberBand();
    void rubberBandView();
    void zoomStack();
    void wheel_data();
    void wheel();
    void keys_data();
    void keys();
    void drawModeKeysAndButton();
    void scrollButtonSteps_data();
    void scrollButtonSteps();
    void heldScrollButtonRepeats();
    void readout_data();
    void readout();
    void timeLabels_data();
    void timeLabels();
    void valueLabels_data();
    void valueLabels();
    void legendOutlivesClearCurves();
    void smallWidget_data();
    void smallWidget();
    void imageFiles_data();
    void imageFiles();
    void imageFileFailures_data();
    void imageFileFailures();
    void tooltipsFollowTheLanguage();
};

void tst_Plotter::pointMapping_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<int>("visible");

    // View 0..3000 s over 300 pixels, 0..100 over 200 pixels; a point is a
    // 2 x 2 marker whose lower right pixel is the point's pixel.
    QTest::newRow("centre") << QPointF(1500, 50) << QPoint(230, 130) << 4;
    // 1504 s is 150.4 pixels in and 50.2 is 100.4 up, so x = 230.4 and y = 129.6 both go to the
    // centre pixel. In the next row 1505 s gives 230.5, which goes on to 231.
    QTest::newRow("to the nearest pixel") << QPointF(1504, 50.2) << QPoint(230, 130) << 4;
    QTest::newRow("half a pixel rounds up") << QPointF(1505, 49.75) << QPoint(231, 131) << 4;
    QTest::newRow("left edge, clipped") << QPointF(0, 50) << QPoint() << 0;
    // The marker covers columns 80 and 81 and the clip drops column 80, which leaves 2 of its 4
    // pixels. A point on the left edge itself covers 79 and 80 and vanishes.
    QTest::newRow("one pixel inside the left edge") << QPointF(10, 50) << QPoint(81, 130) << 2;
    QTest::newRow("right edge, half clipped") << QPointF(3000, 50) << QPoint(379, 130) << 2;
    QTest::newRow("top edge, clipped") << QPointF(1500, 100) << QPoint() << 0;
    QTest::newRow("bottom edge, half clipped") << QPointF(1500, 0) << QPoint(230, 229) << 2;
    QTest::newRow("later than the view") << QPointF(3100, 50) << QPoint() << 0;
    QTest::newRow("below the view") << QPointF(1500, -10) << QPoint() << 0;
}

void tst_Plotter::pointMapping()
{
    QFETCH(QPointF, point);
    QFETCH(QPoint, probe);
    QFETCH(int, visible);

    Plot plot;
    plot.plotter.setDrawPolyline(false);
    plot.plotter.setCurveData(0, { point });
    const QImage image = plot.picture();
    QCOMPARE(countPixels(image, Red), visible);
    // The same count in the clip area as in the whole image means that nothing red lies outside
    // it.
    QCOMPARE(countPixels(image, Red, CurveClip), visible);
    if (!probe.isNull())
        QCOMPARE(image.pixel(probe), Red);
}

void tst_Plotter::linesAreClippedToTheFrame()
{
    Plot plot;
    // The ends map to columns -20 and 480, so the line has to be cut, not dropped: what remains is
    // row 130 across all 299 columns.
    plot.plotter.setCurveData(0, { QPointF(-1000, 50), QPointF(4000, 50) });
    const QImage image = plot.picture();
    QCOMPARE(countPixels(image, Red), CurveClip.width());
    QCOMPARE(countPixels(image, Red, QRect(81, 130, CurveClip.width(), 1)), CurveClip.width());
}

// The full redraw draws fewer points per pixel column than a curve holds;
// the picture is the one that every segment of the curve gives.
void tst_Plotter::fullRedrawDrawsEverySegment_data()
{
    QTest::addColumn<QVector<QPointF>>("points");

    // A fixed seed gives the same points on each run. The rows share one generator, so a new
    // random row in between changes the data of those after it.
    QRandomGenerator random(18);
    QVector<QPointF> dense;
    // 20000 points over 3000 s put about 67 into each pixel column.
    for (int i = 0; i < 20000; ++i)
        dense.append(QPointF(i * 0.15, random.bounded(100.0)));
    QTest::newRow("dense noise") << dense;

    // Every tenth point lies far outside, below at i = 0, 20, 40 and above at 10, 30, 50, so the
    // lines to and from it cross the frame almost vertically.
    QVector<QPointF> spikes;
    for (int i = 0; i < 5000; ++i)
        spikes.append(QPointF(i * 0.6, i % 10 ? 20 + random.bounded(60.0) : (i % 20 ? 1e12 : -1e12)));
    QTest::newRow("spikes far outside") << spikes;

    // Times run from -5000 to 7999 and the sine swings from -10 to 110, so the curve leaves the
    // view on all four sides.
    QVector<QPointF> wide;
    for (int i = 0; i < 13000; ++i)
        wide.append(QPointF(-5000 + i, 50 + 60 * std::sin(i / 50.0)));
    QTest::newRow("longer than the view, off the top and bottom") << wide;

    QVector<QPointF> unordered;
    for (int i = 0; i < 3000; ++i)
        unordered.append(QPointF(random.bounded(3600.0) - 300, random.bounded(120.0) - 10));
    QTest::newRow("out of time order") << unordered;

    // Polls that measured nothing: gaps alone, in a row, first and last.
    QVector<QPointF> gaps;
    for (int i = 0; i < 400; ++i) {
        const double time = i * 7.5;
        // i % 37 gives lone gaps and i % 53 pairs of them; i = 0 to 2 form a run at the start, and
        // i = 399 ends the curve with a gap.
        const bool gap = i % 37 == 0 || i % 53 == 1 || i % 53 == 2 || i == 399;
        gaps.append(gap ? Plotter::gapPoint(time) : QPointF(time, 50 + 40 * std::sin(i / 9.0)));
    }
    QTest::newRow("gaps") << gaps;
}

void tst_Plotter::fullRedrawDrawsEverySegment()
{
    QFETCH(QVector<QPointF>, points);

    Plot plot;
    // Taken before the curve is set, so grid, labels and frame come from the widget and only the
    // segments are painted here.
    const QImage empty = plot.picture();
    plot.plotter.setCurveData(0, points);

    QImage expected = empty;
    QPainter painter(&expected);
    painter.setClipRect(CurveClip);
    painter.setPen(QPen(QColor(Red)));
    const PlotSettings view = plot.plotter.getCurZoomPlotSettings();
    for (int i = 1; i < points.size(); ++i) {
        // A segment needs two measured ends, so a lone gap inside the curve takes out two
        // segments.
        if (!Plotter::isGap(points.at(i - 1)) && !Plotter::isGap(points.at(i)))
            painter.drawLine(QLineF(pixelOf(view, points.at(i - 1)), pixelOf(view, points.at(i))));
    }
    painter.end();

    const QImage image = plot.picture();
    // Two pictures without a curve would be equal as well; this count rules that out.
    QVERIFY(countPixels(image, Red) > 100);
    QCOMPARE(image, expected);
}

void tst_Plotter::appendedPointsMatchFullRedraw_data()
{
    QTest::addColumn<bool>("lines");
    QTest::addColumn<double>("span");
    QTest::addColumn<bool>("gaps");

    QTest::newRow("lines, unmarked") << true << 3000.0 << false;
    QTest::newRow("lines, 1 px markers") << true << 1000.0 << false;
    QTest::newRow("lines, 2 px markers") << true << 450.0 << false;
    QTest::newRow("lines, 3 px markers") << true << 300.0 << false;
    QTest::newRow("points, 1 px") << false << 3000.0 << false;
    QTest::newRow("points, 3 px") << false << 300.0 << false;
    QTest::newRow("lines with gaps, unmarked") << true << 3000.0 << true;
    QTest::newRow("lines with gaps, 3 px markers") << true << 300.0 << true;
    QTest::newRow("points with gaps") << false << 300.0 << true;
}

// What appending draws is what a full redraw draws, gaps included: the
// line never goes across a poll that measured nothing.
void tst_Plotter::appendedPointsMatchFullRedraw()
{
    QFETCH(bool, lines);
    QFETCH(double, span);
    QFETCH(bool, gaps);

    Plot plot(makeView(1000, 1000 + span));
    plot.plotter.setDrawPolyline(lines);
    // Three curves in separate value bands, starting before the view and
    // ending after it, several points to a pixel column.
    QRandomGenerator random { quint32(span) };
    // Each curve wanders by up to 3 a step within its own band: 0..30, 35..65 or 70..100. The
    // bands do not meet, so no pixel's colour depends on which curve was painted last.
    double values[3] = { 15, 50, 85 };
    for (int i = 0; i < 700; ++i) {
        // For a span of 3000 s the times go from 700 to about 4295, 5.14 s apart, which is about
        // two points to a 10 s pixel column.
        const double time = 1000 - span / 10 + i * span * 1.2 / 700;
        for (int id = 0; id < 3; ++id) {
            values[id] = qBound(id * 35.0, values[id] + random.bounded(6.0) - 3, id * 35.0 + 30);
            // Two gaps in a row in every 29 points; 5 * id shifts them, so the curves break at
            // different times: i = 0, 24 and 19 begin the first full pair of curves 0, 1 and 2.
            if (gaps && (i + 5 * id) % 29 < 2)
                plot.plotter.appendCurveGap(id, time);
            else
                plot.plotter.addpendCurveData(id, QPointF(time, values[id]));
        }
    }
    // Has to be taken before refreshPixmap; after it, a full redraw would only be compared with
    // another one.
    const QImage appended = plot.picture();
    plot.plotter.refreshPixmap();
    const QImage redrawn = plot.picture();
    QVERIFY(countPixels(redrawn, Red) > 50);
    QCOMPARE(appended, redrawn);
}

void tst_Plotter::appendingKeepsPointMode()
{
    Plot plot;
    plot.plotter.setDrawPolyline(false);
    for (const QPointF &point : { QPointF(100, 10), QPointF(1500, 90), QPointF(2900, 10) })
        plot.plotter.addpendCurveData(0, point);
    QVERIFY(sameIcon(plot.button("drawModeButton")->icon(), ":/images/point.png"));
    QImage image = plot.picture();
    // Three markers of 2 x 2 pixels; a line between two of the points would add more.
    QCOMPARE(countPixels(image, Red), 3 * 4);
    plot.plotter.refreshPixmap();
    QCOMPARE(plot.picture(), image);
}

// With the limit at 300000 a curve may hold 300060 points before an
// append; the next one drops the 60 oldest first.
void tst_Plotter::trimmingAtThePointLimit()
{
    // The view starts at 1200, later than the oldest time left by either trim, 1060 and 1120, so
    // trimming leaves it alone and the appends return false.
    Plot plot(makeView(1200, 1800));
    plot.plotter.maxPoints = 300000;
    QVector<QPointF> points;
    for (int i = 0; i < 300061; ++i)
        points.append(QPointF(1000 + i, 50));
    // setCurveData stores all 300061 points; trimming happens only when a point is appended.
    plot.plotter.setCurveData(0, points);
    QSignalSpy oldest(&plot.plotter, &Plotter::minXChanged);
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);

    // The 300062nd point: 300061 - 60 = 300001 held, then 300002.
    QCOMPARE(plot.plotter.addpendCurveData(0, QPointF(1000 + 300061, 50)), false);
    QCOMPARE(oldest.count(), 1);
    // The times 1000 to 1059 are gone. takeFirst empties the spy, so the next count starts from 0
    // again.
    QCOMPARE(oldest.takeFirst().at(0).toDouble(), 1060.0);
    // 59 more reach 300061 points without trimming; the next one trims.
    for (int i = 1; i < 60; ++i)
        QCOMPARE(plot.plotter.addpendCurveData(0, QPointF(1000 + 300061 + i, 50)), false);
    QCOMPARE(oldest.count(), 0);
    QCOMPARE(plot.plotter.addpendCurveData(0, QPointF(1000 + 300121, 50)), false);
    QCOMPARE(oldest.count(), 1);
    QCOMPARE(oldest.takeFirst().at(0).toDouble(), 1120.0);
    QCOMPARE(zoomed.count(), 0);

    // No limit: nothing is ever dropped.
    plot.plotter.maxPoints = 0;
    for (int i = 0; i < 200; ++i)
        plot.plotter.addpendCurveData(0, QPointF(1000 + 300122 + i, 50));
    QCOMPARE(oldest.count(), 0);
}

// When a trim passes the view's left edge, the view has to follow: the append returns true and
// zoomChanged comes in place of minXChanged.
void tst_Plotter::trimmingMovesTheViewsLeftEdge()
{
    Plot plot(makeView(1000, 1600));
    plot.plotter.maxPoints = 100;
    // A trim needs more than 100 + 60 points held before an append. The last of these 161 appends
    // finds 160, so none of them trims, and the one after the loop finds 161 and does.
    for (int i = 0; i < 161; ++i)
        plot.plotter.addpendCurveData(0, QPointF(1000 + i, 50));
    QSignalSpy oldest(&plot.plotter, &Plotter::minXChanged);
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);

    // 1060 becomes the left edge, adjusted: 90 s wanted, 60 s steps.
    QCOMPARE(plot.plotter.addpendCurveData(0, QPointF(1161, 50)), true);
    QCOMPARE(zoomed.count(), 1);
    QCOMPARE(oldest.count(), 0);
    const PlotSettings view = plot.plotter.getCurZoomPlotSettings();
    // The range 1060..1600 widens to multiples of 60, 17 * 60 = 1020 and 27 * 60 = 1620, and 600 /
    // 60 gives 10 intervals.
    QCOMPARE(view.minX, 1020.0);
    QCOMPARE(view.maxX, 1620.0);
    QCOMPARE(view.numXTicks, 10);
}

void tst_Plotter::nonFinitePointsAreNotStored()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Plot plot;
    const QVector<QPointF> points = { QPointF(500, 20), QPointF(1000, 60), QPointF(1500, 40) };
    plot.plotter.setCurveData(0, points);
    const QImage image = plot.picture();

    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    QCOMPARE(plot.plotter.addpendCurveData(0, QPointF(1600, nan)), false);
    QCOMPARE(plot.plotter.addpendCurveData(0, QPointF(inf, 50)), false);
    QCOMPARE(plot.plotter.addpendCurveData(1, QPointF(nan, nan)), false);
    QCOMPARE(zoomed.count(), 0);
    QCOMPARE(plot.picture(), image);

    // A non-finite point is dropped, not turned into a gap: the picture stays the same, with the
    // line still running through the three finite points.
    plot.plotter.setCurveData(0, { points[0], QPointF(700, inf), points[1], QPointF(-inf, 3), points[2] });
    QCOMPARE(plot.picture(), image);
    // A gap is a time with no value.
    QCOMPARE(plot.plotter.appendCurveGap(0, inf), false);
    QCOMPARE(plot.picture(), image);
    QCOMPARE(plot.plotter.curveData(0), points);
}

void tst_Plotter::viewsThatCannotBeDrawnAreRefused_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<PlotSettings>("view");

    QTest::newRow("empty time span") << makeView(500, 500);
    QTest::newRow("reversed values") << makeView(0, 100, 10, 5);
    QTest::newRow("NaN edge") << makeView(nan, 100);
    QTest::newRow("infinite edge") << makeView(0, 100, -inf, 0);
    QTest::newRow("span beyond double") << makeView(-1.5e308, 1.5e308);
    // Finite edges and a positive span are not enough for a view to be taken; the interval counts
    // are checked as well, on either axis.
    QTest::newRow("no intervals") << makeView(0, 100, 0, 10, 0, 5);
    QTest::newRow("negative intervals") << makeView(0, 100, 0, 10, 5, -2);
    QTest::newRow("more intervals than drawable")
        << makeView(0, 100, 0, 10, 5, Plotter::MaxTicks + 1);
}

// The current view stays; the signal still tells the caller to show it.
void tst_Plotter::viewsThatCannotBeDrawnAreRefused()
{
    QFETCH(PlotSettings, view);

    // Six time intervals, not makeView's default of five, so that a view replaced by a default one
    // would show up below.
    Plot plot(makeView(0, 3000, 0, 100, 6, 5));
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    plot.plotter.setCurZoomPlotSettings(view);
    plot.plotter.setPlotSettings(view);
    // Each of the two setters emits once, although neither changes the view.
    QCOMPARE(zoomed.count(), 2);
    const PlotSettings current = plot.plotter.getCurZoomPlotSettings();
    QCOMPARE(current.minX, 0.0);
    QCOMPARE(current.maxX, 3000.0);
    QCOMPARE(current.numXTicks, 6);
    QCOMPARE(current.maxY, 100.0);
}

// A value range far narrower than the values: the points map millions of
// pixels away and the lines towards them still reach the frame.
void tst_Plotter::narrowViewWithFarPoints()
{
    // The value 1 lies 1e300 view heights up: finite as a double, but far beyond any int pixel
    // coordinate.
    Plot plot(makeView(0, 3000, 0, 1e-300));
    plot.plotter.setCurveData(0, { QPointF(1500, 0), QPointF(1500, 1), QPointF(1510, -1) });
    const QImage image = plot.picture();
    QCOMPARE(countPixels(image, Red), countPixels(image, Red, CurveClip));
    // Column 230 has to be red over the full clip height, rows 31 to 229, so the line towards the
    // far point is neither lost nor bent away.
    QCOMPARE(countPixels(image, Red, QRect(230, 31, 1, 199)), 199);
}

void tst_Plotter::rubberBand_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("zooms");

    // A band includes both corner pixels, so columns 200 to 202 make 3. It has to be at least 4
    // pixels wide and 4 high, so a click with a slight slip does not zoom.
    QTest::newRow("3 px wide") << QPoint(200, 100) << QPoint(202, 150) << false;
    QTest::newRow("4 px wide") << QPoint(200, 100) << QPoint(203, 150) << true;
    QTest::newRow("3 px high") << QPoint(200, 100) << QPoint(260, 102) << false;
    QTest::newRow("4 x 4") << QPoint(200, 100) << QPoint(203, 103) << true;
    QTest::newRow("dragged up and left") << QPoint(280, 180) << QPoint(180, 80) << true;
    // The plot area includes its edge at column 80 and row 30. A press just outside, at column 79
    // or row 231, starts no band even if the drag ends inside.
    QTest::newRow("on the plot area's corner") << QPoint(80, 30) << QPoint(180, 80) << true;
    QTest::newRow("pressed left of the plot area") << QPoint(79, 100) << QPoint(180, 150) << false;
    QTest::newRow("pressed below the plot area") << QPoint(200, 231) << QPoint(250, 100) << false;
}

void tst_Plotter::rubberBand()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, zooms);

    Plot plot;
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    plot.drag(Qt::LeftButton, from, to);
    QCOMPARE(zoomed.count(), zooms ? 1 : 0);
    // After a first zoom there is a view to go back to but none to go on to, so only the zoom-out
    // button appears.
    QCOMPARE(plot.button("zoomOutButton")->isHidden(), !zooms);
    QVERIFY(plot.button("zoomInButton")->isHidden());
    QCOMPARE(plot.plotter.getCurZoomPlotSettings().maxX != 3000.0, zooms);
    // The band is gone from the picture.
    const QImage image = plot.picture();
    plot.plotter.refreshPixmap();
    QCOMPARE(image, plot.picture());
}

void tst_Plotter::rubberBandView()
{
    Plot plot;
    plot.drag(Qt::LeftButton, QPoint(180, 80), QPoint(280, 180));
    // 100..200 pixels of 10 s each, adjusted to 120 s steps; values
    // 100 - 150 * 100 / 201 .. 100 - 50 * 100 / 201, adjusted to steps of 5.
    const PlotSettings view = plot.plotter.getCurZoomPlotSettings();
    // 1000 / 6 = 167 takes 120 s steps: 1000 falls to 8 * 120 = 960 and 2000 rises to 17 * 120 =
    // 2040.
    QCOMPARE(view.minX, 960.0);
    QCOMPARE(view.maxX, 2040.0);
    QCOMPARE(view.numXTicks, 9);
    // The values are 25.4 and 75.1, and a fifth of the 49.75 between them is just under 10, which
    // takes steps of 5. Dividing by 200 in place of 201 would give exactly 10 and steps of 10.
    QCOMPARE(view.minY, 25.0);
    QCOMPARE(view.maxY, 80.0);
    QCOMPARE(view.numYTicks, 11);
    // getPlotSettings still gives the view at the bottom of the zoom stack, not the zoomed one.
    QCOMPARE(plot.plotter.getPlotSettings().maxX, 3000.0);
}

void tst_Plotter::zoomStack()
{
    Plot plot;
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    // The left edge is enough to tell the views apart: 0 for the starting view, then 960, 1380 and
    // 1020 for the three zooms.
    auto minX = [&] { return plot.plotter.getCurZoomPlotSettings().minX; };
    auto key = [&](Qt::Key key) { QTest::keyClick(&plot.plotter, key); };

    plot.drag(Qt::LeftButton, QPoint(180, 80), QPoint(280, 180));
    const double first = minX();
    plot.drag(Qt::LeftButton, QPoint(200, 80), QPoint(300, 180));
    const double second = minX();
    key(Qt::Key_Minus);
    QCOMPARE(minX(), first);
    QVERIFY(!plot.button("zoomInButton")->isHidden());
    QVERIFY(plot.button("zoomInButton")->isEnabled());

    // A zoom from the first view replaces the second one.
    plot.drag(Qt::LeftButton, QPoint(100, 80), QPoint(200, 180));
    const double third = minX();
    // The stack now holds the starting view, the first and the third. Nothing follows the third,
    // so the plus key changes nothing and emits nothing.
    QVERIFY(third != second);
    QVERIFY(!plot.button("zoomInButton")->isEnabled());
    zoomed.clear();
    key(Qt::Key_Plus);
    QCOMPARE(zoomed.count(), 0);
    key(Qt::Key_Minus);
    QCOMPARE(minX(), first);
    key(Qt::Key_Minus);
    QCOMPARE(minX(), 0.0);
    QVERIFY(!plot.button("zoomOutButton")->isEnabled());
    // The two steps back have emitted once each; a zoomOut at the bottom of the stack adds no
    // signal.
    QCOMPARE(zoomed.count(), 2);
    plot.plotter.zoomOut();
    QCOMPARE(zoomed.count(), 2);
    plot.plotter.zoomIn();
    plot.plotter.zoomIn();
    QCOMPARE(minX(), third);
    QCOMPARE(zoomed.count(), 4);

    // Scrolling changes the current view in place; the others stay.
    plot.plotter.scrollPlot(1, 0);
    // Had scrolling pushed a view of its own, this step back would land on the unscrolled third
    // view, not on the first.
    plot.plotter.zoomOut();
    QCOMPARE(minX(), first);

    // Starts a new stack with a single view, so both buttons disappear and zooming does nothing in
    // either direction.
    plot.plotter.setPlotSettings(makeView(0, 3000));
    QVERIFY(plot.button("zoomInButton")->isHidden());
    QVERIFY(plot.button("zoomOutButton")->isHidden());
    zoomed.clear();
    plot.plotter.zoomOut();
    plot.plotter.zoomIn();
    QCOMPARE(zoomed.count(), 0);
}

void tst_Plotter::wheel_data()
{
    QTest::addColumn<QPoint>("angleDelta");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");

    // Qt reports 120 in angleDelta for a usual wheel notch. Only whole notches count, cut towards
    // zero: -119 gives 0 steps, not -1.
    QTest::newRow("one notch away") << QPoint(0, 120) << Qt::KeyboardModifiers() << 0 << 1;
    QTest::newRow("two notches back") << QPoint(0, -240) << Qt::KeyboardModifiers() << 0 << -2;
    // A row entry must have exactly the column's type, so the single modifier is converted to the
    // flags type here.
    QTest::newRow("with Control") << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ControlModifier) << 1 << 0;
    QTest::newRow("horizontal wheel") << QPoint(-120, 0) << Qt::KeyboardModifiers() << -1 << 0;
    QTest::newRow("half a notch") << QPoint(0, 60) << Qt::KeyboardModifiers() << 0 << 0;
    QTest::newRow("just short of a notch") << QPoint(0, -119) << Qt::KeyboardModifiers() << 0 << 0;
}

void tst_Plotter::wheel()
{
    QFETCH(QPoint, angleDelta);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, dx);
    QFETCH(int, dy);

    Plot plot;
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    QWheelEvent event(QPointF(200, 100), plot.plotter.mapToGlobal(QPointF(200, 100)), QPoint(),
                      angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot.plotter, &event);
    // The signal comes even when the turn makes up no whole notch and the view stays where it is.
    QCOMPARE(zoomed.count(), 1);
    const PlotSettings view = plot.plotter.getCurZoomPlotSettings();
    // One interval is 3000 / 5 = 600 s across and 100 / 5 = 20 units up.
    QCOMPARE(view.minX, 600.0 * dx);
    QCOMPARE(view.minY, 20.0 * dy);
}

void tst_Plotter::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("emitted");

    // The arrow keys move the view, while the scroll buttons move the curves, so the Left key and
    // leftButton go in opposite directions.
    QTest::newRow("Left: earlier") << int(Qt::Key_Left) << -1 << 0 << 1;
    QTest::newRow("Right: later") << int(Qt::Key_Right) << 1 << 0 << 1;
    QTest::newRow("Up: larger values") << int(Qt::Key_Up) << 0 << 1 << 1;
    QTest::newRow("Down: smaller values") << int(Qt::Key_Down) << 0 << -1 << 1;
    QTest::newRow("L without Control") << int(Qt::Key_L) << 0 << 0 << 0;
    QTest::newRow("P without Control") << int(Qt::Key_P) << 0 << 0 << 0;
    QTest::newRow("another key") << int(Qt::Key_A) << 0 << 0 << 0;
}

void tst_Plotter::keys()
{
    QFETCH(int, key);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, emitted);

    Plot plot;
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    QTest::keyClick(&plot.plotter, Qt::Key(key));
    QCOMPARE(zoomed.count(), emitted);
    const PlotSettings view = plot.plotter.getCurZoomPlotSettings();
    QCOMPARE(view.minX, 600.0 * dx);
    QCOMPARE(view.minY, 20.0 * dy);
    QVERIFY(sameIcon(plot.button("drawModeButton")->icon(), ":/images/line.png"));
}

void tst_Plotter::drawModeKeysAndButton()
{
    Plot plot;
    plot.plotter.setCurveData(0, { QPointF(100, 10), QPointF(2900, 90) });
    const QImage lines = plot.picture();
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    QToolButton *drawMode = plot.button("drawModeButton");

    QTest::keyClick(&plot.plotter, Qt::Key_P, Qt::ControlModifier);
    // A change of draw mode is reported through zoomChanged too, though nothing has been zoomed.
    QCOMPARE(zoomed.count(), 1);
    QVERIFY(sameIcon(drawMode->icon(), ":/images/point.png"));
    const QImage points = plot.picture();
    QCOMPARE(countPixels(points, Red), 2 * 4);

    QTest::keyClick(&plot.plotter, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(zoomed.count(), 2);
    QVERIFY(sameIcon(drawMode->icon(), ":/images/line.png"));
    QCOMPARE(plot.picture(), lines);

    drawMode->click();
    QCOMPARE(zoomed.count(), 3);
    QCOMPARE(plot.picture(), points);
    drawMode->click();
    QCOMPARE(plot.picture(), lines);
}

void tst_Plotter::scrollButtonSteps_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");

    // The buttons move the curves, so the view goes the other way.
    QTest::newRow("Move plot left") << "leftButton" << 1 << 0;
    QTest::newRow("Move plot right") << "rightButton" << -1 << 0;
    QTest::newRow("Move plot up") << "upButton" << 0 << -1;
    QTest::newRow("Move plot down") << "downButton" << 0 << 1;
}

void tst_Plotter::scrollButtonSteps()
{
    QFETCH(QString, button);
    QFETCH(int, dx);
    QFETCH(int, dy);

    Plot plot;
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    QToolButton *scroll = plot.button(qPrintable(button));
    QVERIFY(scroll);
    QTest::mousePress(scroll, Qt::LeftButton);
    QTest::mouseRelease(scroll, Qt::LeftButton);
    // The step comes from one press and release together; the release must not add a second one.
    QCOMPARE(zoomed.count(), 1);
    const PlotSettings view = plot.plotter.getCurZoomPlotSettings();
    QCOMPARE(view.minX, 600.0 * dx);
    QCOMPARE(view.minY, 20.0 * dy);
}

void tst_Plotter::heldScrollButtonRepeats()
{
    Plot plot;
    QSignalSpy zoomed(&plot.plotter, &Plotter::zoomChanged);
    QToolButton *left = plot.button("leftButton");
    QTest::mousePress(left, Qt::LeftButton);
    QCOMPARE(zoomed.count(), 1);
    // Runs the event loop until at least two repeats have come, for 5 s at most by default.
    QTRY_VERIFY(zoomed.count() >= 3);
    QTest::mouseRelease(left, Qt::LeftButton);
    // How many repeats arrive depends on timing, so the shift is checked against the number of
    // steps reported.
    QCOMPARE(plot.plotter.getCurZoomPlotSettings().minX, 600.0 * zoomed.count());
}

void tst_Plotter::readout_data()
{
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<int>("x");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("minutes");
    QTest::addColumn<int>("timeLeft");
    QTest::addColumn<QList<ValueText>>("values");

    const double t0 = 1715940000; // 17.05.2024 10:00:00 UTC
    // 700 s over 300 pixels: pixel 60 is 140.00000000000003 s in, which
    // rounds up to 141, but it lies on the first grid line, labelled 140.
    QTest::newRow("on a grid line") << t0 << t0 + 700 << QVector<QPointF>() << 140
                                    << qint64(t0 + 140) << false << 145 << QList<ValueText>();
    QTest::newRow("half a second rounds down") << t0 << t0 + 150 << QVector<QPointF>() << 81
                                               << qint64(t0) << false << 86 << QList<ValueText>();
    QTest::newRow("30 s a pixel: minutes") << t0 << t0 + 9000 << QVector<QPointF>() << 100
                                           << qint64(t0 + 600) << true << 105 << QList<ValueText>();
    // The time text usually starts 5 pixels right of the line. Here its 100 pixel wide box moves
    // to the other side, to 256 - 105 = 151.
    QTest::newRow("near the right edge: text on the left")
        << t0 << t0 + 3000 << QVector<QPointF>() << 256 << qint64(t0 + 1760) << false << 151
        << QList<ValueText>();
    // The first point not before the read-out time: x 200 s in, value 80.
    QTest::newRow("value of the next point")
        << t0 << t0 + 700 << QVector<QPointF>({ { t0 + 100, 50 }, { t0 + 200, 80 }, { t0 + 300, 20 } })
        << 140 << qint64(t0 + 140) << false << 145
        << QList<ValueText>({ { QPoint(166, 77), "80.000" } });
    QTest::newRow("no point after the read-out time")
        << t0 << t0 + 700 << QVector<QPointF>({ { t0 + 100, 50 } }) << 140 << qint64(t0 + 140)
        << false << 145 << QList<ValueText>();
    // A point at 650 s maps to pixel 358.57, cut to 358 (beyond w - 120).
    QTest::newRow("value text left of a point near the right edge")
        << t0 << t0 + 700 << QVector<QPointF>({ { t0 + 650, 12.3456 } }) << 140 << qint64(t0 + 140)
        << false << 145 << QList<ValueText>({ { QPoint(297, 212), "12.346" } });
}

void tst_Plotter::readout()
{
    QFETCH(double, minX);
    QFETCH(double, maxX);
    QFETCH(QVector<QPointF>, points);
    QFETCH(int, x);
    QFETCH(qint64, time);
    QFETCH(bool, minutes);
    QFETCH(int, timeLeft);
    QFETCH(QList<ValueText>, values);

    Plot plot(makeView(minX, maxX));
    if (!points.isEmpty())
        plot.plotter.setCurveData(0, points);
    // Starts from the widget's own picture without a read-out and adds the line and texts, so a
    // difference can only come from the read-out.
    QImage expected = plot.picture();
    // 227 at this height, three pixels above the bottom row of the plot area, as the line's start
    // at 33 is three below the top row.
    const int lineEnd = Height - 54;
    QPainter painter(&expected);
    painter.setPen(plot.plotter.palette().color(QPalette::Light));
    // A painter on an image does not start with the widget's font, and another font would change
    // the text pixels.
    painter.setFont(plot.plotter.font());
    painter.drawLine(x, 33, x, lineEnd);
    painter.drawText(QRect(QPoint(timeLeft, lineEnd - 40), QPoint(timeLeft + 99, lineEnd - 1)),
                     Qt::AlignHCenter | Qt::AlignTop, timeText(time, minutes));
    // The box starts one pixel right of the point and 7 below it. A point 200 s into 700 s maps to
    // column 165.7, cut to 165, and the value 80 to row 70, hence (166, 77). Near the right edge
    // it starts 61 pixels left of the point: 358 - 61 = 297.
    for (const ValueText &value : values) {
        painter.drawText(QRect(value.topLeft, value.topLeft + QPoint(59, 19)),
                         Qt::AlignHCenter | Qt::AlignTop, value.text);
    }
    painter.end();

    plot.mouse(QEvent::MouseButtonPress, Qt::RightButton, QPoint(x, 100), Qt::RightButton);
    QCOMPARE(plot.picture(), expected);
    plot.mouse(QEvent::MouseButtonRelease, Qt::RightButton, QPoint(x, 100), Qt::NoButton);
    plot.plotter.refreshPixmap();
    QVERIFY(plot.picture() != expected);
}

void tst_Plotter::timeLabels_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("every");

    // The labels thin out by doubling, so that 10, 20 and 40 intervals all end up with 6 labels:
    // 10 / 2 + 1, 20 / 4 + 1 and 40 / 8 + 1.
    QTest::newRow("6 intervals: every line") << 6 << 1;
    QTest::newRow("10 intervals: every second") << 10 << 2;
    QTest::newRow("20 intervals: every fourth") << 20 << 4;
    QTest::newRow("40 intervals: every eighth") << 40 << 8;
}

// Which grid lines carry a date and time under them.
void tst_Plotter::timeLabels()
{
    QFETCH(int, ticks);
    QFETCH(int, every);

    // 2000 pixels wide, so that no label reaches the next line.
    Plot plot(makeView(0, 24000, 0, 100, ticks, 5), QSize(2116, Height));
    const QImage image = plot.picture();
    const QRgb background = plot.plotter.palette().color(QPalette::Dark).rgb();
    for (int i = 0; i <= ticks; ++i) {
        const int x = 80 + i * 2000 / ticks;
        // A strip 7 pixels wide below the grid line catches a label centred there. At 40 intervals
        // the lines are 50 pixels apart, so a label may reach 46 pixels to either side before the
        // neighbour's strip picks it up.
        const int labelled = countOtherPixels(image, background, QRect(x - 3, Height - 44, 7, 36));
        QVERIFY2((labelled > 0) == (i % every == 0), qPrintable(QString("line %1").arg(i)));
    }
}

void tst_Plotter::valueLabels_data()
{
    QTest::addColumn<double>("maxY");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("label");

    const QLocale c = QLocale::c();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The bottom line is at 0, so the label shows the step itself, and its decimals follow the
    // step: 100 / 5 = 20 needs none, 0.25 / 5 = 0.05 needs two.
    QTest::newRow("step 20: no decimals") << 100.0 << 5 << c << "20";
    QTest::newRow("step 0.2: one") << 1.0 << 5 << c << "0.2";
    QTest::newRow("step 0.05: two") << 0.25 << 5 << c << "0.05";
    QTest::newRow("step 0.005: three") << 0.025 << 5 << c << "0.005";
    QTest::newRow("step 0.0002: four") << 0.001 << 5 << c << "0.0002";
    QTest::newRow("2.5e7: exponent") << 5e7 << 2 << c << "2.5e+07";
    // As the page's fields beside the plot show numbers.
    QTest::newRow("step 0.5, in Russian") << 2.5 << 5 << russian << "0,5";
    QTest::newRow("step 2000: no group separator, in Russian") << 10000.0 << 5 << russian << "2000";
    QTest::newRow("2.5e7: exponent, in Russian") << 5e7 << 2 << russian << "2,5E+07";
}

// The label of the first grid line above the bottom one, in the plot's
// locale.
void tst_Plotter::valueLabels()
{
    QFETCH(double, maxY);
    QFETCH(int, ticks);
    QFETCH(QLocale, locale);
    QFETCH(QString, label);

    Plot plot(makeView(0, 3000, 0, maxY, 5, ticks));
    // Set after the view, so the widget has to renew its labels when the locale changes.
    plot.plotter.setLocale(locale);
    const QImage image = plot.picture();
    // 190 for 5 intervals and 130 for 2, the row on which the 20 pixel high label box is centred.
    const int y = 230 - 200 / ticks;
    const QRect labelRect(QPoint(0, y - 10), QPoint(74, y + 9));
    QImage expected = image;
    QPainter painter(&expected);
    // Wipes the label and paints the expected text in its place; if the widget drew the same text
    // in the same spot, the box comes out unchanged.
    painter.fillRect(labelRect, plot.plotter.palette().color(QPalette::Dark));
    painter.setPen(plot.plotter.palette().color(QPalette::Light));
    painter.setFont(plot.plotter.font());
    painter.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter, label);
    painter.end();
    QCOMPARE(image.copy(labelRect), expected.copy(labelRect));
}

void tst_Plotter::legendOutlivesClearCurves()
{
    Plot plot;
    const QRect legend(QPoint(Width - 291, 40), QPoint(Width - 42, 51));
    // The curve runs along the bottom edge, far from the legend's rows 40 to 51, so red pixels
    // there belong to the legend.
    plot.plotter.setCurveData(0, { QPointF(0, 0), QPointF(10, 0) });
    plot.plotter.setCurveName(0, "PV");
    QVERIFY(countPixels(plot.picture(), Red, legend) > 0);
    plot.plotter.clearCurves();
    QVERIFY(countPixels(plot.picture(), Red, legend) > 0);
    plot.plotter.setCurveName(0, QString());
    QCOMPARE(countPixels(plot.picture(), Red), 0);
}

void tst_Plotter::smallWidget_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("title");

    // 116 x 81 is the size of the margins alone, where the edges of the plot area fall together;
    // the grid is drawn from there on. A widget that is too low still shows its title, one that is
    // too narrow shows nothing.
    QTest::newRow("narrower than 116: background only") << QSize(115, 200) << false << false;
    QTest::newRow("lower than 81: title only") << QSize(300, 80) << false << true;
    QTest::newRow("116 x 81: grid, the title clipped away") << QSize(116, 81) << true << false;
    QTest::newRow("200 x 81: everything") << QSize(200, 81) << true << true;
}

void tst_Plotter::smallWidget()
{
    QFETCH(QSize, size);
    QFETCH(bool, grid);
    QFETCH(bool, title);

    Plot plot(makeView(0, 3000), size);
    plot.plotter.setCurveData(0, { QPointF(0, 50), QPointF(3000, 50) });
    plot.plotter.setTitle("TITLE");
    const QImage image = plot.picture();
    const QRgb background = plot.plotter.palette().color(QPalette::Dark).rgb();
    const QRgb light = plot.plotter.palette().color(QPalette::Light).rgb();
    // The tick under the first time grid line.
    QCOMPARE(image.pixel(80, size.height() - 48) == light, grid);
    // At a width of 116 this area runs from column 81 to 79, a width of -1, so countOtherPixels
    // gives -24, which counts as no title.
    const QRect titleArea(QPoint(81, 1), QPoint(size.width() - 37, 24));
    QCOMPARE(countOtherPixels(image, background, titleArea) > 0, title);
    if (!grid && !title)
        QCOMPARE(countPixels(image, background), size.width() * size.height());
}

void tst_Plotter::imageFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("copy");

    // The copy's name loses each ".png" of the file name and gets "_bw.png" at the end. Case
    // matters, so x.PNG keeps its ending, and a folder's name is left alone.
    QTest::newRow("plot.png") << "plot.png" << "plot_bw.png";
    QTest::newRow("a.png.png") << "a.png.png" << "a_bw.png";
    QTest::newRow("x.PNG") << "x.PNG" << "x.PNG_bw.png";
    QTest::newRow("no extension") << "plot" << "plot_bw.png";
    QTest::newRow("folder named .png") << "d.png/plot.png" << "d.png/plot_bw.png";
}

void tst_Plotter::imageFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, copy);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("d.png"));
    const QString fileName = dir.filePath(name);
    QCOMPARE(Plotter::blackWhiteFileName(fileName), dir.filePath(copy));

    Plot plot;
    plot.plotter.setCurveData(0, { QPointF(0, 10), QPointF(3000, 90) });
    QVERIFY(plot.plotter.saveInFile(fileName));
    const QImage image = plot.picture();

    QImageReader reader(fileName);
    // The row without an extension leaves the reader only the content to go by, so the picture has
    // to be written as PNG whatever its name.
    QCOMPARE(reader.format(), QByteArray("png"));
    // Converted first, since images of different pixel formats do not compare equal.
    QCOMPARE(reader.read().convertToFormat(QImage::Format_RGB32), image);

    QImageReader copyReader(dir.filePath(copy));
    QCOMPARE(copyReader.format(), QByteArray("png"));
    const QImage blackWhite = copyReader.read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(blackWhite.size(), image.size());
    const QRgb background = plot.plotter.palette().color(QPalette::Dark).rgb();
    const QRgb white = qRgb(255, 255, 255);
    const QRgb black = qRgb(0, 0, 0);
    const int backgroundPixels = countPixels(image, background);
    QVERIFY(backgroundPixels > 0 && backgroundPixels < image.width() * image.height());
    // Background pixels turn white and all others black, so grid, texts and curves come out alike.
    QCOMPARE(countPixels(blackWhite, white), backgroundPixels);
    QCOMPARE(countPixels(blackWhite, black), image.width() * image.height() - backgroundPixels);
    QCOMPARE(blackWhite.pixel(5, 5), white);
    // The curve goes from (80, 210) to (380, 50) and passes (230, 130) halfway; (5, 5) lies in the
    // empty corner of the margin.
    QCOMPARE(blackWhite.pixel(230, 130), black);
}

void tst_Plotter::imageFileFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pictureWritten");

    // Without its folder the picture itself cannot be written. In the second row the picture is
    // written and only the copy fails: saveInFile still returns false, and the picture stays on
    // disk.
    QTest::newRow("missing folder") << "missing/plot.png" << false;
    QTest::newRow("copy's name taken by a folder") << "taken.png" << true;
}

void tst_Plotter::imageFileFailures()
{
    QFETCH(QString, name);
    QFETCH(bool, pictureWritten);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("taken_bw.png"));
    Plot plot;
    QVERIFY(!plot.plotter.saveInFile(dir.filePath(name)));
    QCOMPARE(QFileInfo(dir.filePath(name)).isFile(), pictureWritten);
    // isFile is false for a folder, so this holds for taken_bw.png although something of that name
    // exists.
    QVERIFY(!QFileInfo(Plotter::blackWhiteFileName(dir.filePath(name))).isFile());
}

void tst_Plotter::tooltipsFollowTheLanguage()
{
    Plot plot;
    QToolButton *left = plot.button("leftButton");
    QCOMPARE(left->toolTip(), QString("Move plot left"));
    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    // The widgets learn of the new language through events, so the first tooltip is awaited with
    // QTRY_COMPARE, which runs the event loop. After that a plain comparison is enough for the
    // other button.
    QCoreApplication::installTranslator(&russian);
    QTRY_COMPARE(left->toolTip(), QString("Сдвинуть график влево"));
    QCOMPARE(plot.button("zoomInButton")->toolTip(), QString("Следующий масштаб"));
    QCoreApplication::removeTranslator(&russian);
    QTRY_COMPARE(left->toolTip(), QString("Move plot left"));
}

QTEST_MAIN(tst_Plotter)
#include "tst_plotter.moc"
