/*
 * Synthesises a demonstration camera: a perspective view of a water-ski jump where a skier
 * approaches, climbs the ramp, flies, lands and rides away on a repeating cycle. demoGeometry maps
 * course metres to frame pixels through a homography, and demoTimeline and demoSkierPose turn a
 * frame index into a skier position and height. renderDemoFrame draws the background, skier,
 * optional disturbances and a binary strip holding the frame index, which readDemoFrameIndex
 * decodes back from a captured frame. DemoCamera paces grab against a steady clock, skipping
 * frames when the caller falls behind; retrieve renders the current index, and stop wakes a
 * waiting grab so that it returns false.
 */
#include "DemoCamera.h"

#include "DemoClockStamp.h"

#include <QUrl>
#include <QUrlQuery>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

constexpr const char *kScheme = "demo";
constexpr const char *kScene = "jump";

// The jump, in metres and seconds of a cycle.
const cv::Point2d kApproachStart{-40.0, 0.0};
const cv::Point2d kRampFoot{-6.4, 0.0};
constexpr double kRampHalfWidth = 2.1;
constexpr double kRampHeight = 1.7;
constexpr double kFlightPeak = 4.0; // above the straight line from the ramp's edge to the water
const cv::Point2d kRideAwayEnd{120.0, 6.0};
constexpr double kRampTime = 2.0, kTakeoffTime = 2.4, kLandingTime = 4.4, kLeaveTime = 4.9, kGoneTime = 7.5,
                 kCycleTime = 8.0;

constexpr int kCodeBits = 20;
// Frame indices wrap at 2^20 = 1048576 in the strip, so index 1048577 is drawn as 1.
constexpr int64_t kCodeModulus = int64_t(1) << kCodeBits;
// Cells from top to bottom: white and black guards, the index (most significant bit first),
// an even parity bit, a black guard.
constexpr int kCodeCells = 2 + kCodeBits + 2;

cv::Point2d lerp(cv::Point2d a, cv::Point2d b, double u)
{
    return a + (b - a) * u;
}

cv::Point2d apply(const cv::Matx33d &h, cv::Point2d p)
{
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    // A homogeneous divide. Points whose w is near zero land far outside the frame.
    return {v[0] / v[2], v[1] / v[2]};
}

// Sub-pixel drawing: OpenCV takes fixed-point coordinates with this many fraction bits.
constexpr int kShift = 4;
// kScale is 16. A point at x = 10.3 becomes 165, which OpenCV draws at 165/16 = 10.3125.
constexpr double kScale = 1 << kShift;
cv::Point fixedPoint(cv::Point2d p)
{
    return {int(std::lround(p.x * kScale)), int(std::lround(p.y * kScale))};
}

int codeCell(cv::Size frame)
{
    // The side of one strip cell. A 1080-row frame gives 12 pixels, and frames under 360 rows get
    // the minimum of 4.
    return std::max(4, frame.height / 90);
}

cv::Rect codeCellRect(cv::Size frame, int cell)
{
    const int size = codeCell(frame);
    const int top = int(frame.height * 0.35);
    // Cells stack down one column, one cell in from the left edge and two cells wide, starting at
    // 35% of the height. With 24 cells of 12 pixels, a 1080-row frame uses rows 378 to 665.
    return {size, top + cell * size, 2 * size, size};
}

// Pixels per metre across the picture at a ground point; heights above the water use it too.
double metreScale(const DemoGeometry &g, cv::Point2d ground)
{
    // The length in pixels of one metre along the course direction at that point, so scale shrinks
    // with distance from the camera.
    return cv::norm(g.toImage(ground + cv::Point2d(1.0, 0.0)) - g.toImage(ground));
}

// A point `height` metres above `ground`, in the picture.
cv::Point2d raised(const DemoGeometry &g, cv::Point2d ground, double height)
{
    // Image y grows downward, so a height above the water is subtracted.
    return g.toImage(ground) - cv::Point2d(0.0, height * metreScale(g, ground));
}

void drawBackground(const DemoGeometry &g, cv::Mat &frame)
{
    const cv::Size size = g.frameSize;
    frame.create(size, CV_8UC3);
    // Water: lighter towards the far shore.
    for (int y = 0; y < size.height; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row. The max guards a one-row frame
        // against division by zero.
        const double t = double(y) / std::max(1, size.height - 1);
        frame.row(y).setTo(cv::Scalar(150 - 40 * t, 120 - 45 * t, 60 - 30 * t));
    }
    // The far shore, where the water ends 20 m beyond the course's centre line.
    const double shoreY = std::max(0.0, g.toImage({50.0, 20.0}).y);
    cv::rectangle(frame, cv::Rect(0, 0, size.width, int(shoreY)), cv::Scalar(40, 100, 50), cv::FILLED);

    // Ripples, always the same for a frame size.
    cv::RNG rng(20240611);
    // One ripple per 4000 pixels: a 1280x720 frame gets 230. Their length scales with width,
    // relative to 1280.
    const int ripples = size.width * size.height / 4000;
    for (int i = 0; i < ripples; ++i) {
        const cv::Point2d a(rng.uniform(0.0, double(size.width)), rng.uniform(shoreY + 2, double(size.height)));
        const double length = (4.0 + rng.uniform(0.0, 10.0)) * size.width / 1280.0;
        cv::line(frame, fixedPoint(a), fixedPoint(a + cv::Point2d(length, 0)), cv::Scalar(175, 150, 95), 1,
                 cv::LINE_AA, kShift);
    }

    // The ramp: its sloping surface, then the front face above the water at the ramp point.
    const std::array<cv::Point, 4> surface = {
        fixedPoint(g.toImage({kRampFoot.x, -kRampHalfWidth})), fixedPoint(g.toImage({kRampFoot.x, kRampHalfWidth})),
        fixedPoint(raised(g, {0.0, kRampHalfWidth}, kRampHeight)),
        fixedPoint(raised(g, {0.0, -kRampHalfWidth}, kRampHeight))};
    // The surface runs from the ramp foot on the water up to the ramp height at the ramp point;
    // the lighter surface is drawn before the darker face.
    cv::fillConvexPoly(frame, surface.data(), 4, cv::Scalar(235, 235, 235), cv::LINE_AA, kShift);
    const std::array<cv::Point, 4> face = {
        fixedPoint(g.toImage({0.0, -kRampHalfWidth})), fixedPoint(g.toImage({0.0, kRampHalfWidth})),
        fixedPoint(raised(g, {0.0, kRampHalfWidth}, kRampHeight)),
        fixedPoint(raised(g, {0.0, -kRampHalfWidth}, kRampHeight))};
    cv::fillConvexPoly(frame, face.data(), 4, cv::Scalar(120, 120, 120), cv::LINE_AA, kShift);

    // Buoys.
    const int radius = demoBuoyRadius(size);
    for (const cv::Point2d &corner : g.cornerPixels)
        cv::circle(frame, fixedPoint(corner), int(radius * kScale), demo_colours::buoy, cv::FILLED, cv::LINE_AA, kShift);
    cv::circle(frame, fixedPoint(g.checkPixel), int(radius * kScale), demo_colours::checkBuoy, cv::FILLED, cv::LINE_AA,
               kShift);
}

void drawSkier(const DemoGeometry &g, const SkierPose &pose, bool splash, cv::Mat &frame)
{
    const double s = metreScale(g, pose.ground);
    const cv::Point2d feet = raised(g, pose.ground, pose.height);
    // Line width for the skis, at least 1 pixel, tied to the metre scale at the skier.
    const int thin = std::max(1, int(std::lround(s * 0.12)));

    // The 0.05 m threshold keeps the shadow off a skier on the water or on the ramp.
    if (pose.height > 0.05 && pose.ground.x > DemoCourse::ramp.x) // the shadow on the water under a skier in the air
        cv::ellipse(frame, fixedPoint(g.toImage(pose.ground)), cv::Size(int(0.8 * s * kScale), int(0.2 * s * kScale)),
                    0, 0, 360, cv::Scalar(90, 60, 30), cv::FILLED, cv::LINE_AA, kShift);
    if (splash) // spray behind the skier, who travels to the left
        cv::ellipse(frame, fixedPoint(feet + cv::Point2d(0.9 * s, -0.15 * s)),
                    cv::Size(int(0.9 * s * kScale), int(0.35 * s * kScale)), 0, 0, 360, cv::Scalar(245, 245, 245),
                    cv::FILLED, cv::LINE_AA, kShift);

    // Body leaning back against the rope, head forward of the hips.
    const cv::Point2d knees = feet + cv::Point2d(0.15 * s, -0.5 * s);
    const cv::Point2d hips = feet + cv::Point2d(0.25 * s, -0.95 * s);
    const cv::Point2d shoulders = feet + cv::Point2d(0.1 * s, -1.45 * s);
    const cv::Point2d hands = shoulders + cv::Point2d(-0.45 * s, 0.1 * s);
    const cv::Point2d head = feet + cv::Point2d(0.0, -1.7 * s);
    // Limb thickness follows the metre scale but stays at least 2 pixels, so a distant skier
    // remains visible.
    const int limb = std::max(2, int(std::lround(s * 0.18)));
    cv::line(frame, fixedPoint(feet), fixedPoint(knees), cv::Scalar(40, 40, 160), limb, cv::LINE_AA, kShift);
    cv::line(frame, fixedPoint(knees), fixedPoint(hips), cv::Scalar(40, 40, 160), limb, cv::LINE_AA, kShift);
    cv::line(frame, fixedPoint(hips), fixedPoint(shoulders), cv::Scalar(30, 30, 220), limb + 1, cv::LINE_AA, kShift);
    cv::line(frame, fixedPoint(shoulders), fixedPoint(hands), cv::Scalar(30, 30, 220), std::max(1, limb - 1),
             cv::LINE_AA, kShift);
    cv::circle(frame, fixedPoint(head), int(std::max(1.5, 0.15 * s) * kScale), cv::Scalar(120, 170, 230), cv::FILLED,
               cv::LINE_AA, kShift);
    // Skis last, so the landing point itself shows the skis.
    cv::line(frame, fixedPoint(feet - cv::Point2d(0.85 * s, 0)), fixedPoint(feet + cv::Point2d(0.85 * s, 0)),
             demo_colours::skis, std::max(2, thin + 1), cv::LINE_AA, kShift);
}

// What moves over the buoys without the camera moving, as functions of the camera's time.
void drawDisturbances(const DemoGeometry &g, double seconds, cv::Mat &frame)
{
    const cv::Size size = g.frameSize;
    const double shoreY = std::max(0.0, g.toImage({50.0, 20.0}).y);
    // Waves: light crests drifting across the water, always the same for a frame size and a time.
    cv::RNG rng(7341);
    // At least 20 crests, or one per 12000 pixels on larger frames.
    const int crests = std::max(20, size.width * size.height / 12000);
    // The band of water below the shore, kept at least 1 pixel so the fmod below never divides by
    // zero.
    const double span = std::max(1.0, size.height - shoreY);
    for (int i = 0; i < crests; ++i) {
        const double x0 = rng.uniform(0.0, double(size.width)), y0 = rng.uniform(0.0, span);
        const double speed = rng.uniform(0.01, 0.04) * size.width; // pixels a second
        const double length = rng.uniform(6.0, 20.0) * size.width / 1280.0;
        // x wraps over the width plus two crest lengths, minus one length. A crest enters from
        // beyond the left edge and leaves fully past the right before it returns.
        const double x = std::fmod(x0 + speed * seconds, size.width + 2 * length) - length;
        const double y = shoreY + std::fmod(y0 + 0.3 * speed * seconds, span);
        cv::line(frame, fixedPoint({x, y}), fixedPoint({x + length, y + 0.2 * length}), cv::Scalar(205, 190, 150),
                 std::max(1, size.width / 640), cv::LINE_AA, kShift);
    }
    const std::array<cv::Point2d, 5> buoys = {g.cornerPixels[0], g.cornerPixels[1], g.cornerPixels[2],
                                              g.cornerPixels[3], g.checkPixel};
    // Spray: for 1.5 s of every 3 s a white cloud over one buoy, the next buoy each time.
    const int turn = int(std::floor(seconds / 3.0));
    const double within = seconds - turn * 3.0;
    if (within < 1.5) {
        const cv::Point2d at = buoys[std::size_t(turn % 5)] + cv::Point2d(1.5, -1.0) * demoBuoyRadius(size) * within;
        const int r = int(2.2 * demoBuoyRadius(size) * kScale);
        cv::ellipse(frame, fixedPoint(at), cv::Size(r, r * 2 / 3), 15.0 * within, 0, 360, cv::Scalar(240, 240, 240),
                    cv::FILLED, cv::LINE_AA, kShift);
    }
    // A boat along the lower buoys, one pass every 20 s from the far end to the near end.
    const double boatX = 130.0 - 9.0 * std::fmod(seconds, 20.0);
    const double s = metreScale(g, {boatX, -10.0});
    const cv::Point2d bow = g.toImage({boatX - 3.0, -10.0}), stern = g.toImage({boatX + 3.0, -10.0});
    const std::array<cv::Point, 4> hull = {fixedPoint(bow), fixedPoint(stern + cv::Point2d(0, -0.9 * s)),
                                           fixedPoint(stern + cv::Point2d(0, 0.3 * s)), fixedPoint(bow + cv::Point2d(0, 0.1 * s))};
    cv::fillConvexPoly(frame, hull.data(), 4, cv::Scalar(245, 245, 250), cv::LINE_AA, kShift);
    cv::ellipse(frame, fixedPoint(stern + cv::Point2d(1.5 * s, 0.1 * s)), cv::Size(int(1.8 * s * kScale), int(0.35 * s * kScale)),
                0, 0, 360, cv::Scalar(235, 230, 220), cv::FILLED, cv::LINE_AA, kShift);
    // A second skier along the upper buoys, one pass every 15 s.
    const double skierX = -20.0 + 10.0 * std::fmod(seconds, 15.0);
    drawSkier(g, SkierPose{{skierX, 15.0}, 0.0}, true, frame);
}

void drawFrameCode(int64_t frameIndex, cv::Mat &frame)
{
    // Brings any index, including a negative one, into 0..2^20-1 before its bits are taken.
    const int64_t value = ((frameIndex % kCodeModulus) + kCodeModulus) % kCodeModulus;
    std::array<bool, kCodeCells> white{};
    white[0] = true;
    white[1] = false;
    int ones = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        const bool set = (value >> (kCodeBits - 1 - bit)) & 1;
        white[2 + bit] = set;
        ones += set;
    }
    // The parity cell is white when the index has an odd number of ones, so the index and parity
    // together always hold an even count.
    white[2 + kCodeBits] = ones % 2 == 1;
    white[3 + kCodeBits] = false;
    for (int cell = 0; cell < kCodeCells; ++cell)
        cv::rectangle(frame, codeCellRect(frame.size(), cell), white[cell] ? cv::Scalar::all(255) : cv::Scalar::all(0),
                      cv::FILLED);
}

int64_t positiveModulo(int64_t a, int64_t m)
{
    return ((a % m) + m) % m;
}

} // namespace

bool isDemoSource(const std::string &source)
{
    return source.rfind(std::string(kScheme) + "://", 0) == 0;
}

std::optional<DemoCameraSettings> parseDemoSource(const std::string &source, const DemoCameraSettings &defaults,
                                                  std::string *error)
{
    auto fail = [error](const std::string &why) -> std::optional<DemoCameraSettings> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!isDemoSource(source)) return fail("not a demonstration camera address: " + source);
    const QUrl url(QString::fromStdString(source), QUrl::StrictMode);
    if (!url.isValid()) return fail("malformed address: " + source);
    // Only the scene name "jump" is accepted, taken as the host part of the address.
    if (url.host() != QLatin1String(kScene)) return fail("unknown demonstration scene '" + url.host().toStdString() + "'");

    DemoCameraSettings settings = defaults;
    const QUrlQuery query(url);
    // Keys are applied in order, so a repeated key keeps its last valid value, and the first bad
    // value stops the parse.
    for (const auto &[key, value] : query.queryItems()) {
        bool ok = false;
        if (key == QLatin1String("width")) {
            settings.width = value.toInt(&ok);
            if (!ok || settings.width < 16 || settings.width > 7680)
                return fail("width must be a whole number from 16 to 7680, not '" + value.toStdString() + "'");
        } else if (key == QLatin1String("height")) {
            settings.height = value.toInt(&ok);
            if (!ok || settings.height < 16 || settings.height > 4320)
                return fail("height must be a whole number from 16 to 4320, not '" + value.toStdString() + "'");
        } else if (key == QLatin1String("fps")) {
            settings.fps = value.toDouble(&ok);
            if (!ok || !(settings.fps >= 1.0 && settings.fps <= 240.0))
                return fail("fps must be a number from 1 to 240, not '" + value.toStdString() + "'");
        } else if (key == QLatin1String("clock")) {
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                return fail("clock must be 0 or 1, not '" + value.toStdString() + "'");
            settings.clockStamp = value == QLatin1String("1");
        } else if (key == QLatin1String("disturb")) {
            if (value != QLatin1String("0") && value != QLatin1String("1"))
                return fail("disturb must be 0 or 1, not '" + value.toStdString() + "'");
            settings.disturb = value == QLatin1String("1");
        } else if (key == QLatin1String("shift")) {
            const QStringList parts = value.split(u',');
            bool okX = false, okY = false;
            // Anything other than exactly two comma-separated parts leaves the flags false and
            // fails.
            const double dx = parts.size() == 2 ? parts[0].toDouble(&okX) : 0.0;
            const double dy = parts.size() == 2 ? parts[1].toDouble(&okY) : 0.0;
            if (!okX || !okY || std::abs(dx) > 200.0 || std::abs(dy) > 200.0)
                return fail("shift must be two numbers of pixels within 200, as 6,0, not '" + value.toStdString() + "'");
            // The first of shift, after or back creates the view shift, and its other fields keep
            // DemoViewShift's defaults.
            if (!settings.viewShift) settings.viewShift = DemoViewShift{};
            settings.viewShift->shift = {dx, dy};
        } else if (key == QLatin1String("after") || key == QLatin1String("back")) {
            const double seconds = value.toDouble(&ok);
            if (!ok || !(seconds >= 0.0 && seconds <= 1e6))
                return fail(key.toStdString() + " must be a number of seconds, not '" + value.toStdString() + "'");
            if (!settings.viewShift) settings.viewShift = DemoViewShift{};
            if (key == QLatin1String("after")) settings.viewShift->after = seconds;
            else settings.viewShift->back = seconds;
        } else {
            return fail("unknown setting '" + key.toStdString() + "'");
        }
    }
    // When a return time is given, it must come strictly after the start, so after=5&back=5 fails.
    if (settings.viewShift && settings.viewShift->back && *settings.viewShift->back <= settings.viewShift->after)
        return fail("back must come after after");
    return settings;
}

cv::Point2d DemoGeometry::toImage(cv::Point2d ground) const
{
    return apply(groundToImage, ground);
}

cv::Point2d DemoGeometry::toGround(cv::Point2d pixel) const
{
    return apply(imageToGround, pixel);
}

DemoGeometry demoGeometry(cv::Size frameSize)
{
    // The demonstration grid's screen points (window coordinates) taken back to the frame pixels
    // that the window shows there. A frame of another shape than 16:9 is stretched to the same place,
    // so its course stays whole inside the frame (it then lines up with a grid of its own only).
    const double scaleX = DemoCourse::pictureWidth / frameSize.width; // window pixels per frame pixel
    const double scaleY = DemoCourse::pictureHeight / frameSize.height;
    // Maps a window coordinate to the frame pixel it displays. The ±0.5 treats coordinates as
    // pixel centres rather than corners.
    const auto framePixel = [&](double x, double y) {
        return cv::Point2f(float((x - DemoCourse::pictureLeft + 0.5) / scaleX - 0.5),
                           float((y - DemoCourse::pictureTop + 0.5) / scaleY - 0.5));
    };
    const cv::Point2f ground[4] = {cv::Point2f(DemoCourse::UL), cv::Point2f(DemoCourse::UR), cv::Point2f(DemoCourse::LL),
                                   cv::Point2f(DemoCourse::LR)};
    const cv::Point2f image[4] = {framePixel(219, 123), framePixel(1248, 123), framePixel(50, 803),
                                  framePixel(1430, 803)};

    DemoGeometry g;
    g.frameSize = frameSize;
    // Four ground corners and four image points in matching order fix the homography. Swapping any
    // pair would mirror or twist the course.
    g.groundToImage = cv::Matx33d(cv::getPerspectiveTransform(ground, image));
    g.imageToGround = g.groundToImage.inv();
    g.cornerPixels = {g.toImage(DemoCourse::UL), g.toImage(DemoCourse::UR), g.toImage(DemoCourse::LL),
                      g.toImage(DemoCourse::LR)};
    g.checkPixel = g.toImage(DemoCourse::check);
    g.rampPixel = g.toImage(DemoCourse::ramp);
    g.landingPixel = g.toImage(DemoCourse::landing);
    return g;
}

DemoGeometry shiftedGeometry(const DemoGeometry &geometry, cv::Point2d shift)
{
    // A pure translation applied after the projection, moving every drawn point by the shift in
    // pixels.
    const cv::Matx33d move(1, 0, shift.x, 0, 1, shift.y, 0, 0, 1);
    DemoGeometry g = geometry;
    g.groundToImage = move * geometry.groundToImage;
    g.imageToGround = g.groundToImage.inv();
    for (cv::Point2d &p : g.cornerPixels) p += shift;
    g.checkPixel += shift;
    g.rampPixel += shift;
    g.landingPixel += shift;
    return g;
}

int demoBuoyRadius(cv::Size frameSize)
{
    // At 1280 pixels wide the radius is 6, at 640 it is 3, and it never goes below 3.
    return std::max(3, int(std::lround(frameSize.width / 213.0)));
}

DemoTimeline demoTimeline(double fps)
{
    // Each phase lasts at least one frame, however low the rate.
    auto at = [fps](double seconds, int64_t after) { return std::max(after + 1, int64_t(std::lround(seconds * fps))); };
    DemoTimeline t;
    t.rampFrame = at(kRampTime, 0);
    t.takeoffFrame = at(kTakeoffTime, t.rampFrame);
    t.landingFrame = at(kLandingTime, t.takeoffFrame);
    t.leaveFrame = at(kLeaveTime, t.landingFrame);
    t.goneFrame = at(kGoneTime, t.leaveFrame);
    t.frameCount = at(kCycleTime, t.goneFrame);
    return t;
}

std::optional<SkierPose> demoSkierPose(int64_t frameIndex, double fps)
{
    const DemoTimeline t = demoTimeline(fps);
    // Wraps any index, negative included, into one cycle.
    const int64_t k = positiveModulo(frameIndex, t.frameCount);
    // The fraction of a phase that has passed, from 0 at its first frame to just under 1 at its
    // last.
    auto phase = [k](int64_t from, int64_t to) { return double(k - from) / double(to - from); };
    if (k < t.rampFrame) return SkierPose{lerp(kApproachStart, kRampFoot, phase(0, t.rampFrame)), 0.0};
    if (k < t.takeoffFrame) {
        const double u = phase(t.rampFrame, t.takeoffFrame);
        return SkierPose{lerp(kRampFoot, DemoCourse::ramp, u), kRampHeight * u};
    }
    if (k < t.landingFrame) {
        const double u = phase(t.takeoffFrame, t.landingFrame);
        return SkierPose{lerp(DemoCourse::ramp, DemoCourse::landing, u),
                         kRampHeight * (1.0 - u) + 4.0 * kFlightPeak * u * (1.0 - u)};
    }
    // The skier holds still at the landing point until the leave frame.
    if (k < t.leaveFrame) return SkierPose{DemoCourse::landing, 0.0};
    if (k < t.goneFrame) return SkierPose{lerp(DemoCourse::landing, kRideAwayEnd, phase(t.leaveFrame, t.goneFrame)), 0.0};
    // From the gone frame to the end of the cycle there is no skier, only water.
    return std::nullopt;
}

void renderDemoFrame(const DemoGeometry &geometry, int64_t frameIndex, double fps, cv::Mat &frame,
                     const cv::Mat *background, bool disturb)
{
    // A cached background is reused only when its size and type match the geometry; otherwise the
    // scene is redrawn from scratch.
    if (background && background->size() == geometry.frameSize && background->type() == CV_8UC3)
        background->copyTo(frame);
    else
        drawBackground(geometry, frame);

    if (const std::optional<SkierPose> pose = demoSkierPose(frameIndex, fps)) {
        const DemoTimeline t = demoTimeline(fps);
        const int64_t k = positiveModulo(frameIndex, t.frameCount);
        // Spray shows only while the skier sits at the landing point.
        drawSkier(geometry, *pose, k >= t.landingFrame && k < t.leaveFrame, frame);
    }
    // Disturbances are driven by the frame's own time, index / fps, so a given frame looks the
    // same whenever it is rendered.
    if (disturb) drawDisturbances(geometry, double(frameIndex) / fps, frame);
    // The strip is drawn last so that nothing covers it.
    drawFrameCode(frameIndex, frame);
}

std::optional<int64_t> readDemoFrameIndex(const cv::Mat &frame)
{
    if (frame.empty() || frame.type() != CV_8UC3) return std::nullopt;
    const cv::Rect bounds(0, 0, frame.cols, frame.rows);
    std::array<bool, kCodeCells> white{};
    for (int cell = 0; cell < kCodeCells; ++cell) {
        const cv::Rect r = codeCellRect(frame.size(), cell);
        // The middle of the cell, away from edges that compression smears.
        const cv::Rect inner(r.x + r.width / 4, r.y + r.height / 4, std::max(1, r.width / 2), std::max(1, r.height / 2));
        // A frame too small to hold the whole strip gives no index.
        if ((inner & bounds) != inner) return std::nullopt;
        const cv::Scalar mean = cv::mean(frame(inner));
        const double grey = (mean[0] + mean[1] + mean[2]) / 3.0;
        // Greys from 80 to 175 mean the cell is neither black nor white. Outside that band, 128
        // separates white from black.
        if (grey > 80.0 && grey < 175.0) return std::nullopt; // neither black nor white: no strip
        white[cell] = grey >= 128.0;
    }
    // The top two guards must be white then black, and the bottom guard black, or the strip is not
    // trusted.
    if (!white[0] || white[1] || white[3 + kCodeBits]) return std::nullopt;
    int64_t value = 0;
    int ones = 0;
    for (int bit = 0; bit < kCodeBits; ++bit) {
        value = (value << 1) | (white[2 + bit] ? 1 : 0);
        ones += white[2 + bit];
    }
    // A parity mismatch rejects the read rather than returning a wrong index.
    if ((ones % 2 == 1) != white[2 + kCodeBits]) return std::nullopt;
    return value;
}

DemoCamera::DemoCamera(const DemoCameraSettings &settings)
    : m_settings(settings),
      m_geometry(demoGeometry({settings.width, settings.height})),
      m_start(std::chrono::steady_clock::now())
{
    // The background is drawn once here and copied each frame. The shifted copy uses replicated
    // borders to fill the edge exposed by the move.
    drawBackground(m_geometry, m_background);
    if (m_settings.viewShift) {
        m_shiftedGeometry = shiftedGeometry(m_geometry, m_settings.viewShift->shift);
        const cv::Matx23d move(1, 0, m_settings.viewShift->shift.x, 0, 1, m_settings.viewShift->shift.y);
        cv::warpAffine(m_background, m_shiftedBackground, move, m_background.size(), cv::INTER_LINEAR,
                       cv::BORDER_REPLICATE);
    }
}

bool DemoCamera::grab()
{
    using namespace std::chrono;
    const int64_t next = m_index + 1;
    // Frame n is due n/fps seconds after start: at 25 fps, frame 50 is due at 2.0 s.
    const auto due = m_start + duration_cast<steady_clock::duration>(duration<double>(next / m_settings.fps));
    {
        std::unique_lock lock(m_mutex);
        // wait_until returns the predicate's value, so true means stop was called before the due
        // time.
        if (m_wake.wait_until(lock, due, [this] { return m_stopped; })) return false;
    }
    // A late caller gets the newest frame; the ones in between are gone, as from a live camera.
    const double elapsed = duration<double>(steady_clock::now() - m_start).count();
    // At 25 fps, if next is 10 but 1.0 s has passed, the index jumps to 25 and 15 frames are
    // counted as missed.
    const int64_t newest = std::max(next, int64_t(std::floor(elapsed * m_settings.fps)));
    m_missed += newest - next;
    m_index = newest;
    return true;
}

bool DemoCamera::retrieve(cv::Mat &frame) const
{
    // A negative index is refused, so no frame is rendered.
    if (m_index < 0) return false;
    renderFrame(m_index, frame);
    // The clock stamp is drawn over the rendered frame, using the wall time of this call rather
    // than of the frame.
    if (m_settings.clockStamp) drawClockStamp(clockStampNow(), frame);
    return true;
}

void DemoCamera::renderFrame(int64_t frameIndex, cv::Mat &frame) const
{
    // Whether the shifted view applies is decided from the frame's time, not from the wall clock.
    const bool shifted = m_settings.viewShift && m_settings.viewShift->activeAt(double(frameIndex) / m_settings.fps);
    renderDemoFrame(shifted ? m_shiftedGeometry : m_geometry, frameIndex, m_settings.fps, frame,
                    shifted ? &m_shiftedBackground : &m_background, m_settings.disturb);
}

void DemoCamera::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a grab between its predicate check and its wait cannot miss
        // it.
        m_stopped = true;
    }
    // Notified after the lock is released, so that the woken grab can take it at once.
    m_wake.notify_all();
}

} // namespace tolvane
