/*
 * Draws curves of time and value points into an off-screen pixmap and lets the user scroll, zoom
 * and read them. refreshPixmap() rebuilds the whole picture, while an appended point normally adds
 * only its own segment, starting from the curve's entry in m_lastPixelMap. paintEvent() copies the
 * pixmap and lays the rubber band, the cursor readout and the focus frame over it. m_curZoom
 * selects the view on the zoom stack that all pixel positions are computed from. Changes to the
 * stack are admitted only if isDrawable() accepts the view, because the drawing code divides by
 * its spans and tick counts.
 */
#include "measure/plotter.h"

#include "core/utils.h"

#include <QBuffer>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QColor CurverColors[] = {
    Qt::red,     Qt::green,    Qt::blue,     Qt::cyan,        Qt::magenta,     Qt::yellow,
    Qt::darkRed, Qt::darkGreen, Qt::darkBlue, Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow,
};

// Margins of the plot area in pixels: the area runs from (Left, Top) to
// (width - Right - 1, height - Bottom - 1), both corners included.
constexpr int Left = 80;
constexpr int Top = 30;
constexpr int Right = 35;
constexpr int Bottom = 50;
// The smallest widget that shows the plot area; the widget's size less
// these is the pixel distance between the plot area's edges.
constexpr int MinPlotWidth = Left + Right + 1;
constexpr int MinPlotHeight = Top + Bottom + 1;

// Points dropped at once when a curve outgrows maxPoints.
constexpr int TrimBatch = 60;
// Held scroll buttons: the first step at once, then one about every 450 ms.
constexpr int ScrollRepeatDelay = 450;
constexpr int ScrollRepeatInterval = 450;
// Views at most this many seconds wide mark the points of their curves.
constexpr double MarkedSpan = 1200;
// Pixel positions stay finite however far a point lies outside a narrow view.
constexpr double FarPixel = 1e15;

const char LabelFormat[] = "dd.MM.yyyy\nhh:mm:ss";
const char MinuteFormat[] = "dd.MM.yyyy\nhh:mm";

bool isSpan(double min, double max)
{
    // Two finite ends can lie so far apart that their difference overflows to infinity, hence the
    // separate test of max - min. A NaN at either end fails as well.
    return std::isfinite(min) && std::isfinite(max) && std::isfinite(max - min) && max > min;
}

// The gate for views on the zoom stack. Drawing divides by both spans and both tick counts and
// loops over the ticks, so an empty or infinite span and a tick count of zero or beyond MaxTicks
// are refused here.
bool isDrawable(const PlotSettings &view)
{
    return isSpan(view.minX, view.maxX) && isSpan(view.minY, view.maxY)
        && view.numXTicks >= 1 && view.numXTicks <= Plotter::MaxTicks
        && view.numYTicks >= 1 && view.numYTicks <= Plotter::MaxTicks;
}

bool isFinitePoint(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// What a curve may hold: a finite point, or a gap, which has a finite time and NaN as its value.
// Infinite values and times that are not finite are kept out.
bool isStoredPoint(const QPointF &point)
{
    return isFinitePoint(point) || Plotter::isGap(point);
}

// Every how many grid lines one is labelled.
int labelEvery(int ticks, int once, int twice, int fourTimes)
{
    // drawGrid() passes 6, 14 and 30 for the time axis, so 10 intervals label every second line
    // and 40 every eighth. For the value axis the last limit is INT_MAX, so labelling never gets
    // sparser than every fourth line.
    if (ticks <= once)
        return 1;
    if (ticks <= twice)
        return 2;
    if (ticks <= fourTimes)
        return 4;
    return 8;
}

// In the plot's locale, as the page's fields show numbers.
QString valueLabel(const QLocale &locale, double value, double step)
{
    if (std::abs(value) >= 1e7)
        return localeNumber(locale, value, 'g', 6);
    // The decimals follow the step and not the value, so the labels of one axis below 1e7 agree in
    // their decimals: a step of 0.5 gives one, 0.02 gives two, and anything below 0.001 gives
    // four.
    int decimals = 4;
    if (step >= 1)
        decimals = 0;
    else if (step >= 0.1)
        decimals = 1;
    else if (step >= 0.01)
        decimals = 2;
    else if (step >= 0.001)
        decimals = 3;
    return localeNumber(locale, value, 'f', decimals);
}

// Whole seconds, held inside the range that a date can show.
qint64 wholeSeconds(double seconds)
{
    constexpr double Limit = 1e13;
    // Clamped first, because converting a double beyond the range of qint64 is undefined. The cast
    // would drop a fraction, but the callers pass values that std::ceil has already made whole.
    return qint64(std::clamp(seconds, -Limit, Limit));
}

int toPixel(double value)
{
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// Reduces a curve's pixel positions to those that make a different
// picture: inside the clipping rectangle, of the points that follow one
// another in one pixel column only the first, the lowest, the highest and
// the last are kept (drawn one after another they cover the same pixels of
// that column); of the points that follow one another on the same side
// outside it only the first and the last.
class PolylineReducer
{
public:
    PolylineReducer(const QRect &clip, int count) : m_clip(clip) { m_polyline.reserve(count); }

    void add(const QPointF &pixel)
    {
        const int side = sideOf(pixel);
        // A run is a stretch of successive points on one side and, inside the rectangle, also in
        // one pixel column. Comparing x for equality works because mapToPixmap() delivers whole
        // pixels.
        if (m_count == 0 || side != m_side || (side == Inside && pixel.x() != m_first.x()))
            startRun(pixel, side);
        else
            extendRun(pixel);
    }

    QPolygonF finish()
    {
        flush();
        return m_polyline;
    }

private:
    enum Side { Inside, LeftOf, RightOf, Above, Below };

    // Runs outside keep a margin from the clipping rectangle, so that the
    // line ends of the segments between them can never reach into it.
    int sideOf(const QPointF &pixel) const
    {
        // Left and right are tested first, so a point beyond a corner counts as left or right.
        // Each side lies within a half-plane, and a line between two points of one half-plane
        // stays in it; that is why flush() may drop the points in between.
        if (pixel.x() < m_clip.left() - 2)
            return LeftOf;
        if (pixel.x() > m_clip.right() + 2)
            return RightOf;
        if (pixel.y() < m_clip.top() - 2)
            return Above;
        if (pixel.y() > m_clip.bottom() + 2)
            return Below;
        return Inside;
    }

    void startRun(const QPointF &pixel, int side)
    {
        flush();
        m_side = side;
        m_count = 1;
        // The first point is also the lowest, the highest and the last one for now, all with index
        // 0, so flush() needs no special case for a run of one point.
        m_first = m_low = m_high = m_last = pixel;
        m_lowIndex = m_highIndex = 0;
    }

    void extendRun(const QPointF &pixel)
    {
        // Low means the smaller pixel y, which is nearer the top of the screen. The strict
        // comparisons keep the earliest of several equal points.
        if (pixel.y() < m_low.y()) {
            m_low = pixel;
            m_lowIndex = m_count;
        }
        if (pixel.y() > m_high.y()) {
            m_high = pixel;
            m_highIndex = m_count;
        }
        m_last = pixel;
        ++m_count;
    }

    void flush()
    {
        if (m_count == 0)
            return;
        m_polyline.append(m_first);
        int appended = 0;
        if (m_side == Inside) {
            // The extremes go out in the order in which they occurred, so the reduced line passes
            // through the column as the full one does. In one column the y values 50, 40, 70, 60
            // are all kept, while 50, 52, 55, 58 shrink to 50 and 58, because the lowest is also
            // the first and the highest also the last.
            const bool lowFirst = m_lowIndex < m_highIndex;
            appendAfter(appended, lowFirst ? m_lowIndex : m_highIndex, lowFirst ? m_low : m_high);
            appendAfter(appended, lowFirst ? m_highIndex : m_lowIndex, lowFirst ? m_high : m_low);
        }
        appendAfter(appended, m_count - 1, m_last);
        m_count = 0;
    }

    // Appends the run's point number index unless it was appended already.
    void appendAfter(int &appended, int index, const QPointF &pixel)
    {
        if (index <= appended)
            return;
        m_polyline.append(pixel);
        appended = index;
    }

    QRect m_clip;
    QPolygonF m_polyline;
    int m_side = Inside;
    int m_count = 0;
    QPointF m_first, m_low, m_high, m_last;
    int m_lowIndex = 0;
    int m_highIndex = 0;
};

void drawSegments(QPainter *painter, const QPolygonF &polyline)
{
    // Drawn as separate lines, not as one polyline: a point appended later
    // adds exactly the pixels of its own segment to the picture.
    QVector<QLineF> lines;
    lines.reserve(polyline.size());
    // With fewer than two points there is no segment to draw; a lone point shows only where
    // markers are drawn.
    for (int i = 1; i < polyline.size(); ++i)
        lines.append(QLineF(polyline.at(i - 1), polyline.at(i)));
    painter->drawLines(lines);
}

} // namespace

QColor getCurverColor(int id)
{
    // The cast to uint keeps the index in range for negative ids as well: id 12 starts again with
    // the first colour, and id -1 gets index 3.
    return CurverColors[uint(id) % std::size(CurverColors)];
}

Plotter::Plotter(QWidget *parent)
    : QWidget(parent),
      utcTime(true),
      maxPoints(0),
      m_zoomStack(1),
      m_curZoom(0),
      m_rubberBandIsShown(false),
      m_cursorLineIsShown(false),
      m_polylineMode(true)
{
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);

    m_zoomInButton = createButton(QStringLiteral(":/images/zoomin.png"));
    connect(m_zoomInButton, &QToolButton::clicked, this, &Plotter::zoomIn);
    m_zoomOutButton = createButton(QStringLiteral(":/images/zoomout.png"));
    connect(m_zoomOutButton, &QToolButton::clicked, this, &Plotter::zoomOut);
    m_drawModeButton = createButton(QStringLiteral(":/images/line.png"));
    connect(m_drawModeButton, &QToolButton::clicked, this, &Plotter::changeDrawMode);
    m_leftButton = createScrollButton(QStringLiteral(":/images/left.png"), &Plotter::scrollLeft);
    m_rightButton = createScrollButton(QStringLiteral(":/images/right.png"), &Plotter::scrollRight);
    m_upButton = createScrollButton(QStringLiteral(":/images/up.png"), &Plotter::scrollUp);
    m_downButton = createScrollButton(QStringLiteral(":/images/down.png"), &Plotter::scrollDown);
    m_zoomInButton->setObjectName(QStringLiteral("zoomInButton"));
    m_zoomOutButton->setObjectName(QStringLiteral("zoomOutButton"));
    m_drawModeButton->setObjectName(QStringLiteral("drawModeButton"));
    m_leftButton->setObjectName(QStringLiteral("leftButton"));
    m_rightButton->setObjectName(QStringLiteral("rightButton"));
    m_upButton->setObjectName(QStringLiteral("upButton"));
    m_downButton->setObjectName(QStringLiteral("downButton"));
    retranslate();

    // Comes last, because it hides the zoom buttons, which have to exist by then, and draws the
    // first picture.
    setPlotSettings(PlotSettings());
}

QToolButton *Plotter::createButton(const QString &icon)
{
    // The button is a child of the plot, which deletes it. No layout manages it, so adjustSize()
    // has to give it the size that placeButtons() reads.
    auto *button = new QToolButton(this);
    button->setIcon(QIcon(icon));
    button->adjustSize();
    return button;
}

QToolButton *Plotter::createScrollButton(const QString &icon, void (Plotter::*step)())
{
    // The button repeats its pressed() signal while it is held, so the
    // plot keeps moving without a loop of its own on the GUI thread.
    QToolButton *button = createButton(icon);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(ScrollRepeatDelay);
    button->setAutoRepeatInterval(ScrollRepeatInterval);
    // Connected to pressed() so that the plot moves as soon as the button goes down; clicked()
    // would come only with the release.
    connect(button, &QToolButton::pressed, this, step);
    return button;
}

void Plotter::retranslate()
{
    m_zoomInButton->setToolTip(tr("Next zoom"));
    m_zoomOutButton->setToolTip(tr("Previous zoom"));
    m_drawModeButton->setToolTip(tr("Curves draw mode - line/point"));
    m_upButton->setToolTip(tr("Move plot up"));
    m_downButton->setToolTip(tr("Move plot down"));
    m_leftButton->setToolTip(tr("Move plot left"));
    m_rightButton->setToolTip(tr("Move plot right"));
}

void Plotter::setPlotSettings(const PlotSettings &settings)
{
    // Accepted settings replace the whole zoom history by this one view, so both zoom buttons
    // disappear. Settings that cannot be drawn leave the history as it is, yet the picture is
    // still redrawn and zoomChanged() still emitted.
    if (isDrawable(settings)) {
        m_zoomStack = { settings };
        m_curZoom = 0;
        m_zoomInButton->hide();
        m_zoomOutButton->hide();
    }
    refreshPixmap();
    emit zoomChanged();
}

void Plotter::setCurZoomPlotSettings(const PlotSettings &settings)
{
    // Only the current zoom level is exchanged; the levels before and after it stay, unlike in
    // setPlotSettings().
    if (isDrawable(settings))
        m_zoomStack[m_curZoom] = settings;
    refreshPixmap();
    emit zoomChanged();
}

PlotSettings Plotter::getCurZoomPlotSettings() const
{
    return currentView();
}

PlotSettings Plotter::getPlotSettings() const
{
    return m_zoomStack.first();
}

void Plotter::scrollPlot(int dx, int dy)
{
    // The move is tried on a copy, so a view that can no longer be drawn, for example after an
    // overflow, never replaces the current one. A call with (0, 0) serves as a plain redraw that
    // also announces the view and takes the focus, which the arrow keys need.
    PlotSettings view = currentView();
    view.scroll(dx, dy);
    if (isDrawable(view))
        m_zoomStack[m_curZoom] = view;
    refreshPixmap();
    emit zoomChanged();
    setFocus();
}

void Plotter::zoomIn()
{
    if (m_curZoom >= m_zoomStack.size() - 1)
        return;
    ++m_curZoom;
    // With three views on the stack and m_curZoom moving from 1 to 2, the test 2 < 2 fails and the
    // button is disabled: there is nothing deeper to go to. zoomOut() mirrors this at level 0.
    m_zoomInButton->setEnabled(m_curZoom < m_zoomStack.size() - 1);
    m_zoomOutButton->setEnabled(true);
    m_zoomOutButton->show();
    refreshPixmap();
    emit zoomChanged();
}

void Plotter::zoomOut()
{
    if (m_curZoom <= 0)
        return;
    --m_curZoom;
    m_zoomOutButton->setEnabled(m_curZoom > 0);
    m_zoomInButton->setEnabled(true);
    m_zoomInButton->show();
    refreshPixmap();
    emit zoomChanged();
}

void Plotter::changeDrawMode()
{
    setDrawPolyline(!m_polylineMode);
    scrollPlot(0, 0);
}

void Plotter::scrollLeft()
{
    // The scroll buttons name the direction in which the picture moves, not the view: moving the
    // plot left brings later times into sight, hence a positive dx. The arrow keys in
    // keyPressEvent() move the view and use the opposite signs.
    scrollPlot(1, 0);
}

void Plotter::scrollRight()
{
    scrollPlot(-1, 0);
}

void Plotter::scrollUp()
{
    scrollPlot(0, -1);
}

void Plotter::scrollDown()
{
    scrollPlot(0, 1);
}

bool Plotter::addpendCurveData(int id, const QPointF &point)
{
    // A gap is refused here too, since its value is NaN; it has to come through appendCurveGap().
    if (!isFinitePoint(point))
        return false;
    QVector<QPointF> &points = m_curveMap[id];
    // Trimming comes before appending. If it moves the view, the picture is redrawn without the
    // new point and m_lastPixelMap is refilled for the new view, so that the step below only has
    // to add the missing segment.
    const bool viewMoved = trimCurve(points);
    points.append(point);
    // The first two points cause a full redraw. From the third on only the new segment and marker
    // are painted, work that does not grow with the length of the curve.
    if (points.size() > 2)
        refreshPixmapAfterAppend(id);
    else
        refreshPixmap();
    return viewMoved;
}

QPointF Plotter::gapPoint(double x)
{
    return QPointF(x, std::numeric_limits<double>::quiet_NaN());
}

bool Plotter::isGap(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isnan(point.y());
}

bool Plotter::appendCurveGap(int id, double x)
{
    const auto curve = m_curveMap.find(id);
    // A gap needs something to interrupt: it is refused for an unknown or empty curve, directly
    // after another gap, and for a time that is not finite.
    if (curve == m_curveMap.end() || curve->isEmpty() || isGap(curve->last()) || !std::isfinite(x))
        return false;
    const bool viewMoved = trimCurve(*curve);
    curve->append(gapPoint(x));
    // Without a last pixel the next point starts a new line instead of being joined across the
    // gap. This has to follow trimCurve(), whose redraw may enter the pixel again. The gap itself
    // paints nothing, so no redraw is needed.
    m_lastPixelMap.remove(id);
    return viewMoved;
}

// With maxPoints set, a curve that has outgrown it loses its oldest points.
bool Plotter::trimCurve(QVector<QPointF> &points)
{
    // Trimming waits for a surplus of more than TrimBatch points, so that it happens once in a
    // while and not on every append. With maxPoints 1000 a curve of 1061 points is cut to 1001. As
    // maxPoints is positive here, at least one point remains and first() below is valid.
    if (maxPoints <= 0 || points.size() <= maxPoints + TrimBatch)
        return false;
    while (points.size() > maxPoints + TrimBatch)
        points.remove(0, TrimBatch);
    return followOldestPoint(points.first().x());
}

// After old points were dropped: a view that starts before the oldest point
// kept moves its left edge there; otherwise the oldest time is announced.
bool Plotter::followOldestPoint(double oldest)
{
    PlotSettings view = currentView();
    if (oldest > view.minX) {
        view.minX = oldest;
        // Rounding outwards can put the left edge somewhat before the oldest point again. If that
        // point lies at or beyond maxX, the range is no longer a span: the view stays unchanged
        // and the oldest time is announced instead.
        view.adjust();
        if (isDrawable(view)) {
            setCurZoomPlotSettings(view);
            return true;
        }
    }
    emit minXChanged(oldest);
    return false;
}

void Plotter::setCurveData(int id, const QVector<QPointF> &points)
{
    QVector<QPointF> &curve = m_curveMap[id];
    curve.clear();
    // Points that may not be stored are dropped without notice, while gaps are kept. maxPoints is
    // not applied here; a curve that is too long is cut by the loop in trimCurve() at the next
    // append.
    std::copy_if(points.cbegin(), points.cend(), std::back_inserter(curve), isStoredPoint);
    refreshPixmap();
}

QVector<QPointF> Plotter::curveData(int id) const
{
    return m_curveMap.value(id);
}

void Plotter::clearCurve(int id)
{
    m_curveMap.remove(id);
    refreshPixmap();
}

void Plotter::clearCurves()
{
    m_curveMap.clear();
    refreshPixmap();
}

void Plotter::setCurveName(int id, const QString &name)
{
    // An empty name removes the legend entry instead of leaving a blank row.
    if (name.isEmpty())
        m_curveNameMap.remove(id);
    else
        m_curveNameMap.insert(id, name);
    refreshPixmap();
}

void Plotter::setTitle(const QString &text)
{
    m_title = text;
    refreshPixmap();
}

void Plotter::setDrawPolyline(bool on)
{
    // Neither the picture nor m_lastPixelMap is rebuilt here, which is why changeDrawMode() and
    // the keys follow this call with scrollPlot(0, 0).
    m_polylineMode = on;
    m_drawModeButton->setIcon(QIcon(on ? QStringLiteral(":/images/line.png")
                                       : QStringLiteral(":/images/point.png")));
}

void Plotter::showDrawModeButton(bool visible)
{
    m_drawModeButton->setVisible(visible);
}

QSize Plotter::sizeHint() const
{
    return QSize(360, 240);
}

QSize Plotter::minimumSizeHint() const
{
    return QSize(180, 120);
}

const PlotSettings &Plotter::currentView() const
{
    return m_zoomStack.at(m_curZoom);
}

bool Plotter::plotAreaFits() const
{
    // The margins leave a plot area from 116 x 81 pixels on. Below that the grid, the curves and
    // the legend are skipped.
    return width() >= MinPlotWidth && height() >= MinPlotHeight;
}

QRect Plotter::plotArea() const
{
    return QRect(QPoint(Left, Top), QPoint(width() - Right - 1, height() - Bottom - 1));
}

QRect Plotter::curveClipRect() const
{
    // One pixel smaller than the plot area on each side, so that the curves never paint over the
    // frame.
    return QRect(QPoint(Left + 1, Top + 1), QPoint(width() - Right - 2, height() - Bottom - 2));
}

// The pixel of a point in the current view, on whole pixels so that a
// point always lands on the same pixel whichever way the picture is drawn.
QPointF Plotter::mapToPixmap(const QPointF &point) const
{
    // Example: a width of 516 leaves 400 pixels between the edges, so in a view of 0..10 the time
    // 2.5 lands on 80 + 100 = 180. With a height of 281 the value 5 of 0..10 lands on 230 - 100 =
    // 130; y is subtracted because pixel rows count downwards.
    const PlotSettings &view = currentView();
    const double x = Left + (width() - MinPlotWidth) * (point.x() - view.minX) / (view.maxX - view.minX);
    const double y = (height() - Bottom - 1)
        - (height() - MinPlotHeight) * (point.y() - view.minY) / (view.maxY - view.minY);
    return QPointF(std::clamp(std::floor(x + 0.5), -FarPixel, FarPixel),
                   std::clamp(std::floor(y + 0.5), -FarPixel, FarPixel));
}

// The pixels of a curve's stretches between gaps; the last polyline is the
// one a later point continues (empty when the curve ends with a gap).
QList<QPolygonF> Plotter::screenPolylines(const QVector<QPointF> &points) const
{
    QList<QPolygonF> polylines;
    auto first = points.cbegin();
    for (;;) {
        const auto end = std::find_if(first, points.cend(), isGap);
        // A column inside the rectangle contributes at most four points, so a long curve needs no
        // room for all of its points. The number is only a reservation; the polyline can still
        // grow.
        PolylineReducer reducer(curveClipRect(), std::min<int>(int(end - first), 4 * width() + 16));
        for (auto point = first; point != end; ++point)
            reducer.add(mapToPixmap(*point));
        // Appended even when empty, so the result has at least one entry, also for a curve without
        // points. The points p0, p1, gap, p2 give two polylines, and a gap at the end leaves an
        // empty one as the last.
        polylines.append(reducer.finish());
        if (end == points.cend())
            return polylines;
        first = end + 1;
    }
}

int Plotter::markerSize() const
{
    const PlotSettings &view = currentView();
    const double span = view.maxX - view.minX;
    // Wider views crowd the points, so the markers shrink: a view of 900 s uses size 1, 600 s size
    // 2 and 300 s size 3. The outline of a size n covers n + 1 pixels each way.
    if (span > 600)
        return 1;
    if (span > 300)
        return 2;
    return 3;
}

bool Plotter::isMarked(const QPointF &point) const
{
    const PlotSettings &view = currentView();
    return !isGap(point) && point.x() >= view.minX && point.x() <= view.maxX;
}

void Plotter::refreshPixmap()
{
    // The pixmap is created anew in the widget's current size, so a resize needs nothing but this
    // call. The layers go from the bottom up: grid, curves, legend, title.
    m_pixmap = QPixmap(size());
    m_pixmap.fill(palette().color(QPalette::Dark));
    QPainter painter(&m_pixmap);
    preparePainter(&painter);
    drawGrid(&painter);
    drawCurves(&painter);
    drawLegend(&painter);
    drawTitle(&painter);
    update();
}

void Plotter::refreshPixmapAfterAppend(int id)
{
    // Paints onto the existing picture, which therefore has to match the current view, size and
    // draw mode; whatever changes one of these has to run refreshPixmap() first.
    const auto curve = m_curveMap.constFind(id);
    if (curve == m_curveMap.cend() || curve->isEmpty() || !plotAreaFits())
        return;
    QPainter painter(&m_pixmap);
    preparePainter(&painter);
    const QRect clip = curveClipRect();
    painter.setClipRect(clip);
    painter.setPen(QPen(getCurverColor(id)));

    const QPointF &point = curve->last();
    const QPointF pixel = mapToPixmap(point);
    // Collects the ends of what is painted, so that only their surroundings are repainted on the
    // screen.
    QPolygonF touched({ pixel });
    if (m_polylineMode) {
        const auto previous = m_lastPixelMap.constFind(id);
        // There is no last pixel after a gap; the point then only becomes the start of the next
        // segment.
        if (previous != m_lastPixelMap.cend()) {
            painter.drawLine(QLineF(*previous, pixel));
            touched.append(*previous);
        }
        m_lastPixelMap.insert(id, pixel);
    }
    const PlotSettings &view = currentView();
    if ((!m_polylineMode || view.maxX - view.minX <= MarkedSpan) && isMarked(point))
        painter.drawRect(QRectF(pixel.x() - 1, pixel.y() - 1, markerSize(), markerSize()));
    // The marker reaches from one pixel before the point to two after it.
    update(touched.boundingRect().adjusted(-2, -2, 3, 3).intersected(QRectF(clip)).toAlignedRect());
}

void Plotter::preparePainter(QPainter *painter) const
{
    painter->setPen(palette().color(foregroundRole()));
    painter->setBackground(palette().brush(backgroundRole()));
    painter->setFont(font());
}

void Plotter::drawGrid(QPainter *painter) const
{
    if (!plotAreaFits())
        return;
    const PlotSettings &view = currentView();
    const int w = width();
    const int h = height();
    const int bottom = h - Bottom - 1;
    const QPen gridPen(palette().color(QPalette::Dark).lighter(150), 1, Qt::DotLine);
    const QPen tickPen(palette().color(QPalette::Light));

    const int xLabelEvery = labelEvery(view.numXTicks, 6, 14, 30);
    for (int i = 0; i <= view.numXTicks; ++i) {
        // Multiplied before dividing, in 64 bits, so the rounding does not add up from line to
        // line: with 400 pixels and 6 intervals the lines stand at 80, 146, 213 and so on to 480.
        // cursorTime() repeats this formula to recognise a grid line, so the two have to change
        // together.
        const int x = Left + int((qint64(i) * (w - MinPlotWidth)) / view.numXTicks);
        painter->setPen(gridPen);
        painter->drawLine(x, Top, x, bottom);
        painter->setPen(tickPen);
        painter->drawLine(x, bottom, x, bottom + 5);
        if (i % xLabelEvery == 0) {
            // Rounded up to a whole second, as cursorTime() does for a cursor on this line.
            const double time = std::ceil(view.minX + i * (view.maxX - view.minX) / view.numXTicks);
            painter->drawText(QRect(QPoint(x - 50, h - 46), QPoint(x + 49, h - 7)),
                              Qt::AlignHCenter | Qt::AlignTop,
                              timeText(wholeSeconds(time), QLatin1String(LabelFormat)));
        }
    }

    const int yLabelEvery = labelEvery(view.numYTicks, 20, 40, INT_MAX);
    const double stepY = (view.maxY - view.minY) / view.numYTicks;
    for (int j = 0; j <= view.numYTicks; ++j) {
        const int y = bottom - int((qint64(j) * (h - MinPlotHeight)) / view.numYTicks);
        painter->setPen(gridPen);
        painter->drawLine(Left, y, w - Right - 1, y);
        painter->setPen(tickPen);
        painter->drawLine(Left - 5, y, Left, y);
        if (j % yLabelEvery == 0) {
            painter->drawText(QRect(QPoint(0, y - 10), QPoint(Left - 6, y + 9)),
                              Qt::AlignRight | Qt::AlignVCenter,
                              valueLabel(locale(), view.minY + j * stepY, stepY));
        }
    }

    painter->setPen(tickPen);
    // drawRect() with a pen one pixel wide reaches one pixel further right and down than its
    // rectangle, so the frame ends exactly on the edge of the plot area.
    painter->drawRect(QRect(QPoint(Left, Top), QPoint(w - Right - 2, h - Bottom - 2)));
}

void Plotter::drawCurves(QPainter *painter)
{
    // Cleared before the size check: positions from an earlier size or view must not serve as the
    // start of a later segment.
    m_lastPixelMap.clear();
    if (!plotAreaFits())
        return;
    // The clipping set here must not reach the legend and the title, which are painted with the
    // same painter.
    painter->save();
    painter->setClipRect(curveClipRect());
    const PlotSettings &view = currentView();
    const bool marked = !m_polylineMode || view.maxX - view.minX <= MarkedSpan;
    for (auto curve = m_curveMap.cbegin(); curve != m_curveMap.cend(); ++curve) {
        painter->setPen(QPen(getCurverColor(curve.key())));
        if (marked)
            drawMarkers(painter, curve.value());
        if (m_polylineMode) {
            const QList<QPolygonF> polylines = screenPolylines(curve.value());
            for (const QPolygonF &polyline : polylines)
                drawSegments(painter, polyline);
            // The last polyline is the one that the next point continues. Its final pixel is
            // remembered, or nothing if the curve is empty or ends with a gap.
            if (polylines.last().isEmpty())
                m_lastPixelMap.remove(curve.key());
            else
                m_lastPixelMap.insert(curve.key(), polylines.last().last());
        }
    }
    painter->restore();
}

// Each marker is drawn once however many points share its pixel, and only
// where it can reach into the clipping rectangle. One-pixel markers, 2 x 2
// squares, that touch one another in a column are filled as one block.
void Plotter::drawMarkers(QPainter *painter, const QVector<QPointF> &points) const
{
    // Two pixels beyond the clipping rectangle, because a marker around a point just outside can
    // still reach into it.
    const QRect reach = curveClipRect().adjusted(-2, -2, 2, 2);
    const int rows = reach.height();
    std::vector<bool> marked(size_t(reach.width()) * size_t(rows));
    std::vector<size_t> cells;
    for (const QPointF &point : points) {
        if (!isMarked(point))
            continue;
        const QPointF pixel = mapToPixmap(point);
        // Checked before the casts below: a position can be negative or as far away as FarPixel,
        // and neither would give a valid index.
        if (pixel.x() < reach.left() || pixel.x() > reach.right() || pixel.y() < reach.top()
            || pixel.y() > reach.bottom())
            continue;
        // Cells count down each column and then on to the next one. With 203 rows and reach
        // starting at (79, 29), the pixel (180, 130) is cell 101 * 203 + 101 = 20604; division and
        // remainder by rows recover it below. Sorting therefore puts vertical neighbours next to
        // one another.
        const size_t cell = size_t(pixel.x() - reach.left()) * rows + size_t(pixel.y() - reach.top());
        if (!marked[cell]) {
            marked[cell] = true;
            cells.push_back(cell);
        }
    }
    std::sort(cells.begin(), cells.end());

    const int size = markerSize();
    QVector<QRectF> outlines;
    QVector<QRect> blocks;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int x = reach.left() + int(cells[i] / rows);
        const int y = reach.top() + int(cells[i] % rows);
        if (size > 1) {
            outlines.append(QRectF(x - 1, y - 1, size, size));
            continue;
        }
        size_t last = i;
        // The remainder test stops a block at the foot of a column, since the next cell number
        // belongs to the top of the following column. Three neighbours give a height of 2 + 2 = 4,
        // exactly what their 2 x 2 squares cover together.
        while (last + 1 < cells.size() && cells[last + 1] == cells[last] + 1
               && cells[last + 1] % rows != 0)
            ++last;
        blocks.append(QRect(x - 1, y - 1, 2, int(last - i) + 2));
        i = last;
    }
    painter->drawRects(outlines);
    for (const QRect &block : std::as_const(blocks))
        painter->fillRect(block, painter->pen().color());
}

void Plotter::drawLegend(QPainter *painter) const
{
    if (!plotAreaFits() || m_curveNameMap.isEmpty())
        return;
    painter->save();
    painter->setClipRect(curveClipRect());
    QFont legendFont(QStringLiteral("Sans Serif"), 9);
    legendFont.setStyleHint(QFont::SansSerif);
    painter->setFont(legendFont);
    const int w = width();
    int row = 0;
    // A name is listed whether or not its curve has any points. Rows are 15 pixels apart, starting
    // at y = 40, and rows that run out of the plot area are clipped.
    for (auto name = m_curveNameMap.cbegin(); name != m_curveNameMap.cend(); ++name, ++row) {
        painter->setPen(getCurverColor(name.key()));
        painter->drawText(QRect(QPoint(w - 291, 40 + 15 * row), QPoint(w - 42, 51 + 15 * row)),
                          Qt::AlignRight | Qt::AlignTop, name.value());
    }
    painter->restore();
}

void Plotter::drawTitle(QPainter *painter) const
{
    // Only the width matters here, as the title stands in the top margin and not in the plot area.
    if (width() < MinPlotWidth || m_title.isEmpty())
        return;
    const int w = width();
    painter->save();
    painter->setClipRect(QRect(QPoint(Left + 1, 1), QPoint(w - Right - 2, Top - 2)));
    painter->setPen(Qt::white);
    painter->drawText(QRect(QPoint(Left, 0), QPoint(w - Right - 1, 24)), Qt::AlignCenter, m_title);
    painter->restore();
}

bool Plotter::saveInFile(const QString &fileName, QString *failedFile, QString *error)
{
    // Taken from the pixmap and not from the widget, so the rubber band, the cursor readout and
    // the focus frame do not get into the file.
    const QImage picture = m_pixmap.toImage();
    QImage copy = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb background = palette().color(QPalette::Dark).rgb();
    for (int y = 0; y < copy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(copy.scanLine(y));
        // The copy has two colours: the background becomes white, and everything that differs from
        // it, grid and text included, becomes black. RGB32 pixels are opaque, as the palette
        // colour's rgb() is, so they can be compared directly.
        for (int x = 0; x < copy.width(); ++x)
            line[x] = line[x] == background ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    const std::pair<QString, QImage> files[] = { { fileName, picture },
                                                 { blackWhiteFileName(fileName), copy } };
    for (const auto &[name, image] : files) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QString reason;
        // The picture is encoded in memory first, so an encoding failure does not touch the target
        // file; the reason is then empty. The files are written in turn, and if the second one
        // fails the first one stays. Both out parameters may be null.
        if (!image.save(&buffer, "PNG") || !writeFileAtomically(name, data, &reason)) {
            if (failedFile)
                *failedFile = name;
            if (error)
                *error = reason;
            return false;
        }
    }
    return true;
}

QString Plotter::blackWhiteFileName(const QString &fileName)
{
    // Without a slash lastIndexOf() gives -1 and the name starts at 0. Only the name is changed,
    // never the directory: "out/plot.png" becomes "out/plot_bw.png", and "plot" becomes
    // "plot_bw.png".
    const int nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    QString name = fileName.mid(nameStart);
    name.remove(QStringLiteral(".png"));
    return fileName.left(nameStart) + name + QStringLiteral("_bw.png");
}

QString Plotter::timeText(qint64 seconds, const QString &format) const
{
    return QDateTime::fromSecsSinceEpoch(seconds, utcTime ? Qt::UTC : Qt::LocalTime).toString(format);
}

void Plotter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The finished picture is only copied, so moving the cursor or the rubber band does not cause
    // the curves to be drawn again.
    painter.drawPixmap(0, 0, m_pixmap);
    painter.setPen(palette().color(QPalette::Light));
    // Made one pixel smaller because of the outline's extra pixel, so that it lies on the very
    // edges that updateRubberBandRegion() repaints.
    if (m_rubberBandIsShown)
        painter.drawRect(rubberBand().adjusted(0, 0, -1, -1));
    if (m_cursorLineIsShown)
        drawCursorReadout(&painter);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Dark);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// The time under pixel column x: rounded to whole seconds, and on a grid
// line exactly the time of that line's label.
qint64 Plotter::cursorTime(int x) const
{
    const PlotSettings &view = currentView();
    // Has to be positive, as it is divided by below; drawCursorReadout() returns before calling
    // when the width leaves no distance between the edges.
    const int plotWidth = width() - MinPlotWidth;
    const double spanX = view.maxX - view.minX;
    if (x == Left)
        return wholeSeconds(std::ceil(view.minX));
    for (int i = 1; i <= view.numXTicks; ++i) {
        if (Left + (qint64(i) * plotWidth) / view.numXTicks == x)
            return wholeSeconds(std::ceil(view.minX + i * spanX / view.numXTicks));
    }
    // Below a second a pixel the nearest second, a half rounding down;
    // otherwise the next whole second.
    const double perPixel = spanX / plotWidth;
    // Example: 1000 s on 400 pixels are 2.5 s a pixel, so 81 pixels from the left edge give 202.5
    // and the result is 203. At 0.5 s a pixel, one pixel gives 0.5, and the ceiling of 0.0 is 0.
    const double time = (x - Left) * perPixel + view.minX;
    return wholeSeconds(perPixel < 1 ? std::ceil(time - 0.5) : std::ceil(time));
}

void Plotter::drawCursorReadout(QPainter *painter) const
{
    painter->drawLine(m_cursorLine);
    if (width() <= MinPlotWidth || height() < MinPlotHeight)
        return;
    const int w = width();
    const int h = height();
    const int x = m_cursorLine.x1();
    const int lineEnd = m_cursorLine.y2();
    const PlotSettings &view = currentView();
    const double perPixel = (view.maxX - view.minX) / (w - MinPlotWidth);
    const qint64 time = cursorTime(x);

    // Near the right border the text moves to the left of the line, where it still has room. The
    // value texts below switch sides in the same way.
    const int timeLeft = x >= w - 160 ? x - 105 : x + 5;
    painter->drawText(QRect(QPoint(timeLeft, lineEnd - 40), QPoint(timeLeft + 99, lineEnd - 1)),
                      Qt::AlignHCenter | Qt::AlignTop,
                      timeText(time, QLatin1String(perPixel < 30 ? LabelFormat : MinuteFormat)));

    for (const QVector<QPointF> &points : m_curveMap) {
        // Takes the first point at or after the cursor's second, however far away it is; this
        // relies on the points being stored in order of time. Truncating lets a point at 100.7 s
        // answer for second 100.
        const auto found = std::find_if(points.cbegin(), points.cend(), [time](const QPointF &point) {
            return std::trunc(point.x()) >= double(time);
        });
        // A curve has no reading to show where it is interrupted or already over.
        if (found == points.cend() || isGap(*found))
            continue;
        const int px = toPixel(Left + (w - MinPlotWidth) * (found->x() - view.minX) / (view.maxX - view.minX));
        const int py = toPixel((h - Bottom - 1)
                               - (h - MinPlotHeight) * (found->y() - view.minY) / (view.maxY - view.minY));
        const int valueLeft = px >= w - 120 ? px - 61 : px + 1;
        painter->drawText(QRect(QPoint(valueLeft, py + 7), QPoint(valueLeft + 59, py + 26)),
                          Qt::AlignHCenter | Qt::AlignTop, localeNumber(locale(), found->y(), 'f', 3));
    }
}

QRect Plotter::rubberBand() const
{
    // The stored rectangle runs from where the drag began to where the mouse is now, so its
    // corners are swapped after a drag to the left or upwards. The result is ordered, and both
    // corner pixels belong to it.
    const QPoint a = m_rubberBandRect.topLeft();
    const QPoint b = m_rubberBandRect.bottomRight();
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

void Plotter::updateRubberBandRegion()
{
    const QRect band = rubberBand();
    // Only the four edges are repainted, not the area they enclose.
    update(band.left(), band.top(), band.width(), 1);
    update(band.left(), band.top(), 1, band.height());
    update(band.left(), band.bottom(), band.width(), 1);
    update(band.right(), band.top(), 1, band.height());
}

void Plotter::zoomToRubberBand()
{
    const QRect band = rubberBand();
    // A click or a tiny drag is not a zoom; the band has to extend at least 3 pixels both ways.
    if (band.right() - band.left() < 3 || band.bottom() - band.top() < 3)
        return;
    // The drag has to start in the plot area but may end outside it, so these can be negative or
    // exceed the area, and the new view then reaches beyond the old one.
    const int left = band.left() - Left;
    const int right = band.right() - Left;
    const int top = band.top() - Top;
    const int bottom = band.bottom() - Top;

    const PlotSettings &previous = currentView();
    const double perPixelX = (previous.maxX - previous.minX) / (width() - MinPlotWidth);
    const double perPixelY = (previous.maxY - previous.minY) / (height() - Top - Bottom);
    PlotSettings view;
    // Example: in a view starting at 0 with 2.5 s a pixel, a band from 100 to 200 pixels right of
    // the edge selects 250..500; adjust() then widens this to readable steps.
    view.minX = previous.minX + perPixelX * left;
    view.maxX = previous.minX + perPixelX * right;
    // Pixel rows count downwards, so the lower edge of the band gives the smaller value.
    view.minY = previous.maxY - perPixelY * bottom;
    view.maxY = previous.maxY - perPixelY * top;
    view.numXTicks = 5;
    view.numYTicks = 5;
    view.targetYTicks = previous.targetYTicks;
    view.targetXTicks = previous.targetXTicks;
    view.adjust();
    if (!isDrawable(view))
        return;

    // Drops the views deeper than the current one, which a new selection replaces, and zoomIn()
    // then steps onto the new view. previous refers into the stack and must not be used from here
    // on, since resizing may move the elements.
    m_zoomStack.resize(m_curZoom + 1);
    m_zoomStack.append(view);
    zoomIn();
}

void Plotter::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (plotArea().contains(pos)) {
            m_rubberBandIsShown = true;
            m_rubberBandRect.setTopLeft(pos);
            m_rubberBandRect.setBottomRight(pos);
            updateRubberBandRegion();
            setCursor(Qt::CrossCursor);
        }
    } else if (event->button() == Qt::RightButton) {
        // Unlike the rubber band, the cursor line may start anywhere in the widget; only its x
        // matters for the reading.
        m_cursorLineIsShown = true;
        m_cursorLine = QLine(pos.x(), 33, pos.x(), height() - 54);
        setCursor(Qt::CrossCursor);
        update();
    }
}

void Plotter::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_rubberBandIsShown) {
        // Called before and after the corner moves: the first call has the old outline erased, the
        // second has the new one drawn.
        updateRubberBandRegion();
        m_rubberBandRect.setBottomRight(pos);
        updateRubberBandRegion();
    }
    if (m_cursorLineIsShown) {
        m_cursorLine = QLine(pos.x(), 25, pos.x(), height() - 56);
        update();
    }
}

void Plotter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_rubberBandIsShown) {
        // Cleared before the repaint, so that the outline vanishes even when the band is too small
        // to zoom. The rectangle itself is kept, as zoomToRubberBand() still reads it.
        m_rubberBandIsShown = false;
        updateRubberBandRegion();
        unsetCursor();
        zoomToRubberBand();
    } else if (event->button() == Qt::RightButton && m_cursorLineIsShown) {
        m_cursorLineIsShown = false;
        unsetCursor();
        update();
    }
}

void Plotter::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const bool horizontal = delta.y() == 0 && delta.x() != 0;
    // Qt reports the angle in eighths of a degree, and a usual wheel notch is 15 degrees: a delta
    // of 120 gives 1 step, 240 gives 2, and less than 120 gives 0. A sideways wheel, or any wheel
    // with Ctrl held, scrolls the time axis.
    const int steps = (horizontal ? delta.x() : delta.y()) / 8 / 15;
    if (horizontal || event->modifiers() & Qt::ControlModifier)
        scrollPlot(steps, 0);
    else
        scrollPlot(0, steps);
    event->accept();
}

void Plotter::keyPressEvent(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Plus:
        zoomIn();
        break;
    case Qt::Key_Minus:
        zoomOut();
        break;
    case Qt::Key_Left:
        scrollPlot(-1, 0);
        break;
    case Qt::Key_Right:
        scrollPlot(1, 0);
        break;
    case Qt::Key_Up:
        scrollPlot(0, 1);
        break;
    case Qt::Key_Down:
        scrollPlot(0, -1);
        break;
    case Qt::Key_L:
    case Qt::Key_P:
        if (control) {
            event->accept();
            // Ctrl+L selects lines and Ctrl+P points; the call after it redraws the picture in the
            // new mode.
            setDrawPolyline(event->key() == Qt::Key_L);
            scrollPlot(0, 0);
        }
        break;
    default:
        // Keys without a meaning here go to the base class, which lets them travel on to the
        // parent widget.
        QWidget::keyPressEvent(event);
    }
}

void Plotter::resizeEvent(QResizeEvent *)
{
    // The buttons hang on the right border and the pixmap has the widget's size, so both have to
    // follow each resize.
    placeButtons();
    refreshPixmap();
}

void Plotter::placeButtons()
{
    const int w = width();
    const int zoomInWidth = m_zoomInButton->width();
    const int zoomOutWidth = m_zoomOutButton->width();
    m_zoomInButton->move(w - zoomInWidth - zoomOutWidth - 10, 5);
    m_zoomOutButton->move(w - zoomOutWidth - 5, 5);
    // The remaining buttons form a column below the zoom-out button, aligned with its left edge.
    // Its place is kept even while it is hidden.
    int y = m_zoomOutButton->height() + 7;
    for (QToolButton *button : { m_drawModeButton, m_upButton, m_downButton, m_leftButton, m_rightButton }) {
        button->move(m_zoomOutButton->x(), y);
        y += button->height() + 5;
    }
}

// The numbers of the axis and the readout follow the widget's locale,
// which the page it is placed on may give it later.
void Plotter::changeEvent(QEvent *event)
{
    // Tool tips are set once and need new texts after a language change, while numbers are painted
    // into the pixmap and need a redraw after a locale change.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::LocaleChange)
        refreshPixmap();
    QWidget::changeEvent(event);
}
