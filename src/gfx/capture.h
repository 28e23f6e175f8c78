// The scene capture: what the carried-over drawing code reports while it draws a frame (camera-
// space corners, polygons dropped only by the 4:3 screen bounds, cars and wheels as meshes,
// course ground beyond the game's range), packed at the frame end into the queue of the four
// newest frames. Machine thread only; all state is process-wide. Console memory is read through
// the machine's accessors.
#pragma once

#include "port/capture_hooks.h"
#include "port/core/core_ram.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kel::gfx {

// The game's side of the capture: its hooks and the state its drawers write.
using vtr::capture::capture_camera;
using vtr::capture::capture_car_model;
using vtr::capture::capture_cars;
using vtr::capture::capture_cells_active;
using vtr::capture::capture_corners;
using vtr::capture::capture_frame;
using vtr::capture::capture_object_model;
using vtr::capture::capture_recorder;
using vtr::capture::capture_wide_record;
using vtr::capture::CaptureRecorder;
using vtr::capture::car_ground_offset;
using vtr::capture::car_polygons;
using vtr::capture::CornerRecord;
using vtr::capture::current_mesh;
using vtr::capture::drawn_cell_set;
using vtr::capture::DrawnCellSet;
using vtr::capture::mark_drawn_cell;
using vtr::capture::wheel_mesh_open;

// The scene capture's hold on the game's hooks. While one exists, the hooks reach the work
// below; when the last one goes they do nothing again and the capture is put back to its
// start (reset_capture), so that a later one takes up no stale frame or pose. The renderer
// (RhiRenderer) holds one; tests of the capture make their own.
class SceneCapture {
  public:
    SceneCapture();
    ~SceneCapture();
    SceneCapture(const SceneCapture&) = delete;
    SceneCapture& operator=(const SceneCapture&) = delete;
};

// The work behind the hooks, which a SceneCapture installs.
namespace detail {
void capture_frame_now(uint32_t firstCount);
void capture_corners_now(uint8_t bank, uint32_t index, const CornerRecord& corners);
void capture_wide_record_now(uint8_t bank, uint32_t index, const std::array<int32_t, 8>& screen,
                             uint16_t modeWord, uint16_t textureId, uint8_t textureBank,
                             uint32_t depth, const CornerRecord& corners);
void capture_cars_now();
void capture_camera_now();
void capture_car_model_now(uint8_t view, uint32_t car);
void capture_object_model_now(uint8_t view, uint32_t slot, uint16_t bank);
int32_t car_ground_offset_now(uint32_t car, int32_t height);
} // namespace detail

// Nine rotation words row by row (m0..m8), then the translation m9, m10, m11; 16.16 values.
using Matrix34 = std::array<int32_t, 12>;

// One polygon of the modern renderer's draw list.
struct DrawItem {
    std::array<uint8_t, 32> command{}; // a ZRA1 polygon command as in VRAM (big-endian)
    CornerRecord corners{};
    uint32_t commandOffset = 0; // VRAM offset of the game command it is drawn with or before
    uint32_t sequence = 0;      // place in its frame's list
    uint32_t wordA = 0, wordB = 0;
    uint8_t carFlag = 0;
};

// A polygon the game rejected only by its screen-bounds test, partly inside the wide screen.
struct WideRecord {
    uint8_t bank = 0;
    uint32_t sortIndex = 0;
    std::array<int32_t, 8> screen{};
    uint16_t modeWord = 0;
    uint16_t textureId = 0;
    uint8_t textureBank = 0;
    uint16_t depthKey = 0;
    CornerRecord corners{};
};

// A command made from a wide record, drawn before the game command at offset (or after the last).
struct WideCommand {
    uint32_t offset = 0;
    std::array<uint8_t, 32> command{};
};

struct CaptureFrame {
    uint64_t serial = 0;
    uint32_t tableOffset = 0;
    uint32_t commandCount = 0;
    std::vector<uint8_t> commands; // commandCount x 32 bytes
    std::vector<WideCommand> wideBefore;
    std::vector<WideCommand> wideAfter;
    std::vector<DrawItem> items;
    uint8_t cornersComplete = 0;
    uint32_t groundCount = 0;
};

// Corners of one processor's sort places (bank 1 from place 600), indexed 0..4096.
struct CornerBank {
    std::vector<CornerRecord> corners;
    std::vector<bool> present;
    std::vector<int32_t> meshId;
    std::vector<bool> carFlag;
};

// The view of the second processor's course drawing.
struct CaptureCamera {
    Matrix34 view{};
    int32_t nearZ = 0;
    uint16_t textureBank = 0;
    int32_t course = 0;
    int32_t cellColumn = 0, cellRow = 0;
    bool hide151 = false;
    bool valid = false;
    int32_t height = 0;
    int32_t upSign = 1;
};

// ---- Models and meshes ----

struct ModelPolygonData {
    int32_t normal[3] = {};
    uint16_t modeWord = 0;
    uint16_t textureId = 0;
    uint16_t index[4] = {};
    uint32_t wordA = 0, wordB = 0;
};

struct ModelData {
    std::vector<std::array<int32_t, 3>> vertices;
    std::vector<ModelPolygonData> polygons;
};

struct MeshQuad {
    DrawItem item;
    uint16_t depthKey = 0;
};

// Quads ordered by depth key (unsigned ascending: far first), equal keys in model order.
struct SceneMesh {
    std::vector<MeshQuad> quads;
};

// ---- Process-wide state ----
inline std::array<CornerBank, 2> corner_banks;
inline std::vector<WideRecord> wide_records;
inline std::vector<SceneMesh> scene_meshes;
inline uint64_t capture_serial = 0;
inline std::deque<CaptureFrame> capture_queue;
inline CaptureFrame capture_spare;
inline CaptureCamera capture_camera_record;
inline bool wide_warning_shown = false;

// ---- Shared machinery (capture_model.cpp) ----

// The 32-byte ZRA1 polygon command the game's command builder makes for such a sort entry.
std::array<uint8_t, 32> make_zra1_command(uint16_t modeWord, uint16_t textureId,
                                          uint8_t textureBank,
                                          const std::array<int32_t, 8>& screen);
// p transformed by m: each row's 64-bit sum of products shifted right 16, plus the translation.
std::array<int32_t, 3> transform_point(const Matrix34& m, const std::array<int32_t, 3>& p);
// Rotates columns i and j of m's rotation part by sine s and cosine c (16.16).
void rotate_columns(Matrix34& m, int i, int j, int32_t s, int32_t c);
// The capture's sine of a 16-bit angle: precise inside a precise-trig scope, else the game's table.
int32_t capture_sin(uint32_t angle);
ModelData read_model(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                     uint32_t polygonCount);
// The model read once and kept while its console bytes are unchanged (64 entries at most).
const ModelData& cached_model(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                              uint32_t polygonCount);
void add_model_to_mesh(const Matrix34& m, const ModelData& model, uint16_t textureBank,
                       SceneMesh& mesh);
void sort_mesh(SceneMesh& mesh);
bool native_wheels_enabled();
// The round wheel rebuilt from a recognised game wheel model, or none.
std::optional<ModelData> native_wheel_model(const ModelData& model, uint32_t vertexTable,
                                            uint8_t textureBank);
double texture_clear_radius(const ModelPolygonData& polygon, uint8_t textureBank, double halfWidth,
                            double halfHeight);

// ---- Course ground (capture_ground.cpp) ----

// Appends the frame's ground items (cells the game did not draw, inside the wide view), far to
// near.
void capture_ground(std::vector<DrawItem>& out);

// ---- Frame queue and cars (capture.cpp, capture_cars.cpp) ----

// Empties both corner banks.
void clear_capture();
void push_scene_mesh(SceneMesh&& mesh);

// The frame end's packing of what was captured (capture_frame's work behind its switches).
inline constexpr std::size_t kCaptureQueueFrames = 4;
inline constexpr uint32_t kCornerBankLimit = 4096; // highest bank index kept
inline constexpr uint32_t kSecondBankFirst = 600;  // sort place of the second bank's index 0
inline constexpr uint32_t kSortPlaces = 1600;      // places of the polygon sort list

// Whether a wide record's screen quad lies at least partly inside the widened screen.
bool wide_record_on_screen(const std::array<int32_t, 8>& screen);

// A car's pose for the capture: 16-bit angles sign-extended, the capture frame of the last
// update, and whether it has reached the angles the game draws with.
struct CarPose {
    int32_t angleX = 0, angleZ = 0;
    uint64_t frame = 0;
    bool valid = false;
    bool settled = false;
};

// The drawn-ground correction of a car's height, kept for the field it was computed in.
struct GroundOffset {
    uint64_t field = ~uint64_t{0};
    int32_t x = 0, z = 0, height = 0, offset = 0;
};

inline constexpr uint32_t kCaptureCars = 40;
inline Matrix34 car_camera{};          // the main stack's top when capture_cars ran
inline uint64_t car_capture_count = 0; // capture_cars calls: the pose cache's frame number
inline std::array<uint8_t, kCaptureCars> cars_native{};
inline std::array<uint8_t, kCaptureCars> cars_native_before{};
inline bool cars_captured = false;
inline std::array<CarPose, kCaptureCars> car_pose_cache{};
inline std::array<GroundOffset, kCaptureCars> ground_offset_cache{};

// Car index of a car address (CarTable order); large for an address outside the table.
uint32_t capture_car_index(uint32_t car);
// The car's whole mesh (shadow, three wheels, body) or its far model, at matrix.
SceneMesh build_car_mesh(const Matrix34& matrix, uint32_t car);
SceneMesh build_far_car_mesh(const Matrix34& matrix, uint32_t car);
// One wheel: the offset table's point, the steer angle when steered, the spin, the model of
// the slot byte (a native wheel when there is one) with the wheel bank.
void add_wheel_to_mesh(const Matrix34& matrix, uint32_t offsetAddress, bool steered, uint32_t steer,
                       uint32_t spin, uint32_t slotByteAddress, uint16_t bank, SceneMesh& mesh);
// car_camera moved to the car at the height and turned by its heading, pose and crash motion.
Matrix34 car_capture_matrix(uint32_t car, int32_t height, const CarPose& pose);
// The car's matrix on the course's ground polygon under it, or none.
std::optional<Matrix34> place_car_on_ground(uint32_t car);
// The pose to capture the car with, smoothed toward the game's angles (pose cache); none when
// the car's driving line lies outside RAM.
std::optional<CarPose> smoothed_car_angles(uint32_t car);
// Height of the first ground polygon containing (x, z) in the car's ground lists, or none.
std::optional<int32_t> ground_polygon_height(uint32_t car, int32_t x, int32_t z);
// Height of the course's drawing polygons at (x, z) nearest the reference, or none.
std::optional<int32_t> drawn_ground_height(int32_t x, int32_t z, int32_t reference);
// Improves best with the cell's candidate (course lists of the current course).
void cell_drawn_ground_height(uint32_t cell, double x, double z, int32_t reference,
                              std::optional<double>& best);
struct GroundPoint {
    double x = 0, y = 0, z = 0;
};
// Height at (px, pz) of the triangle P, Q, R in the x-z plane, or none outside it.
std::optional<double> triangle_height(double px, double pz, const GroundPoint& p,
                                      const GroundPoint& q, const GroundPoint& r);

// Puts every process-wide value of the frame queue, the hooks and the cars back to its
// start (tests).
void reset_capture();

// ---- Models, wheels and ground: helpers (capture_model.cpp, capture_ground.cpp) ----

// Whether the model cache holds an entry for these four values.
bool model_in_cache(uint32_t vertexTable, uint32_t vertexCount, uint32_t polygonTable,
                    uint32_t polygonCount);
// The wheel cache's key of a model's content: its vertices and polygon fields, FNV-1a style.
uint64_t wheel_model_hash(const ModelData& model);
// The round wheel of 96 segments built from a game wheel model (a six-sided tyre, two cap
// polygons and a textured face), or none when the model is not recognised as one.
std::optional<ModelData> build_wheel_model(const ModelData& model, uint8_t textureBank);
// Whether a polygon's normal, turned by m's rotation rows, has a positive product with its first
// camera-space vertex v0 (each product sum shifted right 16): the game's front-face test.
bool faces_camera(const Matrix34& m, const int32_t normal[3], const std::array<int32_t, 3>& v0);

// One course cell's bounding sphere in world units; radius -1 for a cell without polygons.
struct CellSphere {
    double x = 0, y = 0, z = 0, radius = -1;
};
// The spheres of the 64 x 64 cells of a course's two lists (course 2's vertices packed: three
// s16 shifted left 11), kept until the course or its list addresses change.
const std::vector<CellSphere>& cell_bounding_spheres(int32_t course,
                                                     const std::array<uint32_t, 2>& vertexBases,
                                                     const std::array<uint32_t, 2>& countTables,
                                                     const std::array<uint32_t, 2>& offsetTables,
                                                     const std::array<uint32_t, 2>& polygonBases,
                                                     bool packed);
// Appends the drawable polygons of one cell list to the current cell's items in camera space;
// lowest takes the smallest upSign x (y - height) of their vertices.
void capture_cell_polygons(uint32_t polygonAddress, uint32_t vertexBase, int32_t count, bool packed,
                           int64_t& lowest);
void reset_cell_bounding_spheres();

// Empties the model and wheel caches and the cell sphere table and reads PELLIX_WHEELS again at
// the next question (tests).
void reset_capture_caches();

} // namespace kel::gfx
