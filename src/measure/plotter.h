#ifndef PLOTTER_H
#define PLOTTER_H

#include "measure/plotsettings.h"

#include <QColor>
#include <QLine>
#include <QMap>
#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QVector>
#include <QWidget>

class QToolButton;

// The colour of curve id: a table of twelve colours, repeated.
QColor getCurverColor(int id);

// The measurement plot: curves of (time, value) points keyed by an int id,
// drawn over a time axis with a dotted grid, date and time labels, value
// labels, an optional legend and title. The picture is kept in an off-screen
// image that a full redraw rebuilds and that an appended point is drawn
// onto. A stack of views (PlotSettings) is zoomed with a rubber band under
// the left mouse button and stepped through with the zoom buttons; the view
// scrolls by whole grid intervals with the arrow buttons, the wheel and the
// arrow keys; the right mouse button shows a read-out line with the time and
// the curves' values under it. Every change of the current view is announced
// with zoomChanged().
class Plotter : public QWidget
{
    Q_OBJECT

public:
    explicit Plotter(QWidget *parent = nullptr);

    // The view operations redraw, then emit zoomChanged(). A view that
    // cannot be drawn (edges not finite, an empty or reversed span, tick
    // counts outside 1..MaxTicks) is refused: the current view stays.
    void setPlotSettings(const PlotSettings &settings);
    void setCurZoomPlotSettings(const PlotSettings &settings);
    PlotSettings getCurZoomPlotSettings() const;
    PlotSettings getPlotSettings() const;
    void scrollPlot(int dx, int dy);

    // Appends one point to curve id and draws it onto the picture; the
    // drawing mode stays. With maxPoints set, a curve holding more than
    // maxPoints + 60 points first loses its oldest points 60 at a time: a
    // view starting before the oldest point kept moves its left edge there
    // (the result is true), otherwise minXChanged() carries that point's
    // time. A point whose time or value is not finite is not stored.
    bool addpendCurveData(int id, const QPointF &point);
    // A gap in curve id at time x (a poll that measured nothing): the line
    // ends at the point before and starts again at the point after. A curve
    // that is empty or ends with a gap gets none. Trims like
    // addpendCurveData() and returns the same.
    bool appendCurveGap(int id, double x);
    // A gap as setCurveData() takes it: the time and a NaN value.
    static QPointF gapPoint(double x);
    static bool isGap(const QPointF &point);
    // Replaces curve id with the given points (their finite ones and gaps).
    void setCurveData(int id, const QVector<QPointF> &points);
    QVector<QPointF> curveData(int id) const;
    void clearCurve(int id);
    // Removes every curve's points; legend texts stay.
    void clearCurves();
    // An empty name removes the curve's legend entry.
    void setCurveName(int id, const QString &name);
    void setTitle(const QString &text);

    // Line (true) or point (false) drawing; takes effect at the next redraw.
    void setDrawPolyline(bool on);
    void showDrawModeButton(bool visible);

    // Draws the whole picture again.
    void refreshPixmap();
    // Draws the last point of curve id onto the picture: exactly the pixels
    // that a full redraw adds for it.
    void refreshPixmapAfterAppend(int id);

    // Writes the picture as PNG under fileName, then a black-and-white copy
    // (background white, everything else black) under
    // blackWhiteFileName(fileName), each through writeFileAtomically(). False
    // at the first file that could not be written, named in *failedFile
    // with the system's reason in *error (empty when the picture could not
    // be encoded).
    bool saveInFile(const QString &fileName, QString *failedFile = nullptr, QString *error = nullptr);
    // The copy's name: fileName whose file-name part loses every ".png"
    // and gets "_bw.png"; the folder part stays as it is.
    static QString blackWhiteFileName(const QString &fileName);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Times on the axis and in the read-out in UTC (true) or local time.
    bool utcTime;
    // Per-curve point limit; 0 is none.
    int maxPoints;

    // The most grid intervals a view may have on either axis.
    static constexpr int MaxTicks = 100000;

signals:
    void zoomChanged();
    void minXChanged(double x);

public slots:
    void zoomIn();
    void zoomOut();
    void changeDrawMode();
    void scrollUp();
    void scrollDown();
    void scrollLeft();
    void scrollRight();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QToolButton *createButton(const QString &icon);
    QToolButton *createScrollButton(const QString &icon, void (Plotter::*step)());
    void retranslate();
    void placeButtons();

    const PlotSettings &currentView() const;
    bool plotAreaFits() const;
    QRect plotArea() const;
    QRect curveClipRect() const;
    QPointF mapToPixmap(const QPointF &point) const;
    QList<QPolygonF> screenPolylines(const QVector<QPointF> &points) const;
    bool trimCurve(QVector<QPointF> &points);
    int markerSize() const;
    bool isMarked(const QPointF &point) const;

    void preparePainter(QPainter *painter) const;
    void drawGrid(QPainter *painter) const;
    void drawCurves(QPainter *painter);
    void drawMarkers(QPainter *painter, const QVector<QPointF> &points) const;
    void drawLegend(QPainter *painter) const;
    void drawTitle(QPainter *painter) const;
    void drawCursorReadout(QPainter *painter) const;

    qint64 cursorTime(int x) const;
    QString timeText(qint64 seconds, const QString &format) const;
    void updateRubberBandRegion();
    QRect rubberBand() const;
    void zoomToRubberBand();
    bool followOldestPoint(double oldest);

    QToolButton *m_zoomInButton;
    QToolButton *m_zoomOutButton;
    QToolButton *m_drawModeButton;
    QToolButton *m_leftButton;
    QToolButton *m_rightButton;
    QToolButton *m_upButton;
    QToolButton *m_downButton;

    QMap<int, QString> m_curveNameMap;
    QMap<int, QVector<QPointF>> m_curveMap;
    // The pixel of each curve's last point as drawn, where its line goes on
    // from; none after a gap.
    QMap<int, QPointF> m_lastPixelMap;
    QVector<PlotSettings> m_zoomStack;
    int m_curZoom;
    bool m_rubberBandIsShown;
    bool m_cursorLineIsShown;
    QRect m_rubberBandRect;
    QPixmap m_pixmap;
    QLine m_cursorLine;
    QString m_title;
    bool m_polylineMode;
};

#endif // PLOTTER_H
