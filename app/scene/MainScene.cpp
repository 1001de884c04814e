/*
 * Builds and keeps the board's 3D scene. The constructor lays out the tree under AllObjects:
 * markers, shadows, the classic board's height field, cameras with a light, and a material
 * library. The rest manages piece records in PieceSlots, whose models are children of AllObjects.
 * LoadClassicPieces checks the model files, sets the board geometry and makes the start pieces
 * from cached file bytes. ShowPosition hides every model, then places one per occupied square,
 * reusing unplaced records of a letter before making new models in free slots. Captured pieces are
 * parked in per-colour tables, and the artistic board's halves and the classic board's picture are
 * loaded and placed separately.
 */
#include "app/scene/MainScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/game/maindefine.h"
#include "app/game/utility.h"
#include "base/Dialogs.h"
#include "base/Streams.h"
#include "meshes/GLVectorFileObjects.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"
#include "scene/GLNonVisualViewer.h"
#include "scene/GLSceneBuffer.h"
#include "scene/GLzBuffer.h"
#include "scene/objects/GLGraph.h"
#include "scene/objects/GLObjects.h"
#include "scene/objects/GLQuadrics.h"

namespace fs = std::filesystem;

namespace {

constexpr char MODELS_NOT_FOUND_TEXT[] = " not found";
constexpr char MODEL_FILE_NOT_FOUND_TEXT[] = "File .3ds not found";

// The model files the board needs, pieces and the artistic board's halves.
constexpr const char* MODEL_FILES[] = {"re.3ds",      "regina.3ds",  "cavallo.3ds",          "pedone.3ds",
                                       "alfiere.3ds", "torre.3ds",   "scacchierabianco.3ds", "scacchieranero.3ds"};

// Returns the same object, so creating, naming and keeping a pointer fit in one expression.
template <class T>
T& Named(T& object, const char* name) {
  object.SetName(name);
  return object;
}

// The alpha is always 1.
void SetColour(TGLColor& colour, float r, float g, float b) { colour.SetColor({r, g, b, 1}); }

// True when the file exists and can be opened for reading.
bool Readable(const std::string& path) {
  // With an error_code, is_regular_file reports a failure as false instead of throwing; the open
  // then also rules out a file that exists but cannot be read.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  return std::ifstream(path, std::ios::binary).is_open();
}

}  // namespace

TBoardScene::TBoardScene(const TProgramFolders& folders)
    : SceneTree(std::make_unique<TGLScene>(nullptr)),
      ShadowCaster(std::make_unique<TGLMemoryViewer>(nullptr)),
      MaterialLibrary(std::make_unique<TGLMaterialLibrary>(nullptr)),
      FFolders(folders) {
  SceneTree->SetName("GLScene1");
  SceneTree->SetObjectsSorting(osNone);

  // Everything drawn is a child of AllObjects, so its position and direction move the whole board
  // at once; both cameras target it.
  AllObjects = &Named(SceneTree->Objects().CreateChild<TDummyCube>(), "AllObjects");
  AllObjects->Position().SetPoint(-50, 6, 50);
  AllObjects->Direction().SetVector(0, 0, -1);
  AllObjects->SetCubeSize(1);

  // A marker is an arrow standing over a square, pointing down at it.
  auto marker = [this](const char* name, const TVector& colour) {
    TArrowLine& arrow = Named(AllObjects->CreateChild<TArrowLine>(), name);
    arrow.Direction().SetVector(0, -1, 0);
    arrow.Up().SetVector(-1, 0, 0);
    arrow.Scale().SetVector(12, 12, 30);
    arrow.Material().FrontProperties().Diffuse().SetColor(colour);
    arrow.SetBottomRadius(0.1f);
    arrow.SetTopRadius(0.1f);
    arrow.SetHeight(1.0f);
    arrow.SetTopArrowHeadHeight(0.5f);
    arrow.SetTopArrowHeadRadius(0.2f);
    arrow.SetBottomArrowHeadHeight(0.5f);
    arrow.SetBottomArrowHeadRadius(0.2f);
    return &arrow;
  };
  // The drop marker starts visible and ShowClassicBoard hides it; the hint markers stay hidden
  // until ShowHint shows them.
  DropMarker = marker("sphere1", {1.0f, 0.25f, 0.0f, 1.0f});
  HintFromMarker = marker("HintFromMarker", {0.1f, 0.8f, 0.2f, 1.0f});
  HintToMarker = marker("HintToMarker", {0.1f, 0.8f, 0.2f, 1.0f});
  HintFromMarker->SetVisible(false);
  HintToMarker->SetVisible(false);

  // The shadows' caster is never drawn: no shadow is cast, and the object draws nothing.
  ShadowCaster->SetName("GLMemoryViewer1");
  ShadowCaster->SetWidth(1);
  ShadowCaster->SetHeight(1);
  Shadows = &Named(AllObjects->CreateChild<TZShadows>(), "ZShadows1");
  Shadows->SetCaster(ShadowCaster.get());
  Shadows->SetFrustShadow(true);
  Shadows->SetSkyShadow(false);
  Shadows->SetOptimise(opNone);
  // AttachViewer sets the same 885 by 387 size again.
  Shadows->SetWidth(885);
  Shadows->SetHeight(387);
  Shadows->SetSoft(false);
  Shadows->SetTolerance(0.015f);
  Shadows->SetDepthFade(false);

  // A hidden sphere and an actor without a model: parts of the tree that nothing
  // refers to after this.
  TSphere& sphere = Named(AllObjects->CreateChild<TSphere>(), "Sphere12");
  sphere.SetVisible(false);
  sphere.Material().FrontProperties().Diffuse().SetColor({1.0f, 0.25f, 0.0f, 1.0f});
  sphere.SetRadius(0.5f);

  TActor& actor = Named(AllObjects->CreateChild<TActor>(), "Actor1");
  actor.Direction().SetVector(0, 1, 0);
  actor.Up().SetVector(1, 0, 0);
  actor.SetMaterialLibrary(MaterialLibrary.get());
  actor.SetAnimationMode(aamLoop);
  actor.SetInterval(100);

  ClassicBoard = &Named(AllObjects->CreateChild<THeightField>(), "HeightField1");
  ClassicBoard->Direction().SetVector(0, 1, 0);
  ClassicBoard->Up().SetVector(0, 0, 1);
  ClassicBoard->Scale().SetVector(100, 100, 1);
  TGLFaceProperties& board = ClassicBoard->Material().FrontProperties();
  SetColour(board.Ambient(), 0.65f, 0.49f, 0.24f);
  SetColour(board.Diffuse(), 0.65f, 0.49f, 0.24f);
  ClassicBoard->Material().Texture().SetDisabled(false);
  for (TGLSamplingScale* scale : {&ClassicBoard->XSamplingScale(), &ClassicBoard->YSamplingScale()}) {
    scale->SetMax(1.0f);
    scale->SetStep(0.01f);
  }
  ClassicBoard->SetOptions(hfoTextureCoordinates);
  // The board's surface never changes between frames: it is kept in a display list
  // (made again when a scale or the picture changes) rather than sampled every frame.
  ClassicBoard->SetObjectStyle(ClassicBoard->ObjectStyle() & ~StyleBit(TGLObjectStyle::DirectDraw));

  // The light is a child of the camera, so it moves with the view; a spot cutoff of 180 makes it
  // light in all directions rather than in a cone.
  Camera = &Named(SceneTree->Cameras().CreateChild<TGLCamera>(), "GLCamera1");
  Camera->SetDepthOfView(3000);
  Camera->SetFocalLength(90);
  Camera->SetTargetObject(AllObjects);
  Camera->Position().SetPoint(180, 180, 0);
  CameraLight = &Named(Camera->CreateChild<TGLLightSource>(), "GLLightSource2");
  CameraLight->Position().SetPoint(-100, 0, -101);
  CameraLight->SetConstAttenuation(1.0f);
  CameraLight->SetSpotCutOff(180);
  CameraLight->SpotDirection().SetVector(1, 0, -1);

  ShadowCamera = &Named(SceneTree->Cameras().CreateChild<TGLCamera>(), "GLCameraShadow");
  ShadowCamera->SetDepthOfView(100);
  ShadowCamera->SetFocalLength(1);
  ShadowCamera->SetTargetObject(AllObjects);
  ShadowCamera->Up().SetVector(0, 1, 0);
  ShadowCaster->SetCamera(ShadowCamera);

  MaterialLibrary->SetName("GLMaterialLibrary1");
  TGLLibMaterial& material = MaterialLibrary->Materials().Add();
  material.SetName("LibMaterial");
  material.Material().Texture().SetImageClassName(TGLBlankImage::StaticClass().ClassName());

  // All parking places start free before any piece exists.
  ResetCapturedSlots();
}

TBoardScene::~TBoardScene() {
  // The caster leaves the scene while the scene is still there.
  ShadowCaster.reset();
}

// The shadows darken the image of the buffer attached last.
void TBoardScene::AttachViewer(TGLSceneBuffer& buffer) {
  buffer.SetCamera(Camera);
  buffer.SetBackgroundColor(MakeRGB(0, 0, 0));
  Shadows->SetViewer(&buffer);
  Shadows->SetWidth(885);
  Shadows->SetHeight(387);
}

// ---------------------------------------------------------------------------
// Pieces

std::string TBoardScene::PieceModelFile(char letter) const {
  // Example: 'n' and 'N' both give KnightModel. The paths stay empty until LoadClassicPieces sets
  // them.
  switch (letter) {
    case 'K': case 'k': return KingModel;
    case 'Q': case 'q': return QueenModel;
    case 'R': case 'r': return RookModel;
    case 'B': case 'b': return BishopModel;
    case 'N': case 'n': return KnightModel;
    case 'P': case 'p': return PawnModel;
    default:
      Dialogs().ShowMessage(std::string("err") + letter);
      return std::string();
  }
}

std::unique_ptr<TBoardPiece> TBoardScene::CreatePiece(char letter) {
  auto piece = std::make_unique<TBoardPiece>();
  piece->ModelFile = PieceModelFile(letter);
  auto model = std::make_unique<TFreeForm>(nullptr);
  // Loaded before it joins the scene: a refused model leaves nothing behind.
  TMemoryStream bytes(ModelFileBytes(piece->ModelFile));
  model->LoadFromStream(piece->ModelFile, bytes);
  piece->Letter = letter;
  piece->Row = UNPLACED_ROW;
  // The counter only grows, so names stay unique within the scene, and PieceOfObject matches
  // records by that name.
  model->SetName("a" + std::to_string(PieceNameCounter++));
  model->SetPitchAngle(90);
  // A texture given to a piece shades with the light instead of replacing it.
  model->Material().Texture().SetTextureMode(tmModulate);
  BRV_ASSERT(model->Visible());
  // From here the model is a child of AllObjects and the record keeps only a pointer;
  // FreeAllPieces removes the model from the tree before dropping the record.
  piece->Obj = &AllObjects->AddChild(std::move(model));
  return piece;
}

// Bytes are cached per path, and std::map never moves its entries on insert, so the returned
// reference stays valid. Light and dark pieces of a kind share a file, so the start pieces read
// six files once each.
const std::string& TBoardScene::ModelFileBytes(const std::string& path) {
  auto known = FModelFiles.find(path);
  if (known != FModelFiles.end()) return known->second;
  // An unknown extension is refused before the file is read, as a load from the file
  // refuses it.
  ModelFormats().FormatForFileName(path);
  TFileStream file(path, TFileMode::OpenRead);
  // The buffer is sized to the whole file before it is read.
  std::string bytes(std::size_t(file.Size()), '\0');
  file.ReadBuffer(bytes.data(), bytes.size());
  return FModelFiles.emplace(path, std::move(bytes)).first->second;
}

// Captured records (CAPTURED_ROW) do not count as unplaced, so their models are reused only after
// ShowPosition unplaces every record.
TBoardPiece* TBoardScene::FindUnplacedPiece(char letter) const {
  for (const auto& piece : PieceSlots)
    if (piece && piece->Letter == letter && piece->Row == UNPLACED_ROW) return piece.get();
  return nullptr;
}

bool TBoardScene::PlacePieceOnSquare(char letter, const TSquare& square) {
  // '-' is the empty-square letter; true keeps it out of the callers' left-out reports.
  if (letter == '-') return true;
  TBoardPiece* piece = FindUnplacedPiece(letter);
  if (!piece) {
    // More pieces of this kind than the start position has: a model of its own in a
    // free slot, while there is one.
    auto slot = std::find_if(PieceSlots.begin(), PieceSlots.end(), [](const auto& p) { return !p; });
    // There are 41 − 32 = 9 spare slots. Before the start pieces exist (FPiecesLoaded false), no
    // model is made.
    if (slot == PieceSlots.end() || !FPiecesLoaded) return false;
    try {
      *slot = CreatePiece(letter);
    } catch (const std::exception&) {
      // The model loaded at start is gone or spoilt since: the piece is left out.
      return false;
    }
    piece = slot->get();
    // The hook runs before placing, so the piece is shown for the first time with its side's look.
    PieceModelAdded(*piece);
  }
  MoveModelTo(*piece, square);
  // MoveModelTo sets only X and Z, so the height is set on each placement.
  piece->Obj->Position().SetY(float(PieceHeight));
  piece->Row = square.Row;
  piece->Col = square.Col;
  // The emission is reset so that a highlight from an earlier use of the record does not carry
  // over.
  SetEmission(*piece, SavedEmission);
  // Needed because ShowPosition and ShowPromotion hide the models they reuse.
  piece->Obj->SetVisible(true);
  return true;
}

// Records match on Row and Col, so unplaced and captured ones, with negative rows, never match a
// square on the board; the first match in slot order wins.
TBoardPiece* TBoardScene::PieceAtSquare(const TSquare& square) const {
  for (const auto& piece : PieceSlots)
    if (piece && piece->Square() == square) return piece.get();
  return nullptr;
}

TBoardPiece* TBoardScene::PieceOfObject(const TGLBaseSceneObject* object) const {
  if (!object) return nullptr;
  // Matched by name, which CreatePiece makes unique; a null object gives null.
  for (const auto& piece : PieceSlots)
    if (piece && piece->Obj && piece->Obj->Name() == object->Name()) return piece.get();
  return nullptr;
}

void TBoardScene::FreeAllPieces() {
  for (auto& piece : PieceSlots) {
    if (!piece) continue;
    if (piece->Obj) AllObjects->Remove(*piece->Obj, false);
    piece.reset();
  }
  // With the flag false, PlacePieceOnSquare makes no new models until the start pieces are made
  // again.
  FPiecesLoaded = false;
  FreeArtisticBoard();
}

bool TBoardScene::LoadClassicPieces() {
  std::error_code error;
  // The folder is checked before anything is freed, so a missing folder keeps the current pieces;
  // a missing file found later leaves none.
  if (!fs::is_directory(FFolders.Models, error)) {
    Dialogs().ShowMessage(FFolders.Models + MODELS_NOT_FOUND_TEXT);
    return false;
  }
  FreeAllPieces();
  // The files are read anew: they may have changed since the last load.
  FModelFiles.clear();
  KingModel = FFolders.Models + "re.3ds";
  QueenModel = FFolders.Models + "regina.3ds";
  KnightModel = FFolders.Models + "cavallo.3ds";
  PawnModel = FFolders.Models + "pedone.3ds";
  BishopModel = FFolders.Models + "alfiere.3ds";
  RookModel = FFolders.Models + "torre.3ds";
  // All eight files are checked, the artistic board's halves included, although the pieces use six
  // of them.
  for (const char* name : MODEL_FILES) {
    if (Readable(FFolders.Models + name)) continue;
    Report3dsNotFound();
    return false;
  }
  // Example with these values: SquareX(1) = 30 + 290 = 320, SquareX(8) = 530; SquareZ(1) = −30,
  // SquareZ(8) = 180.
  SquareSize = 30;
  BoardOriginX = 290;
  BoardOriginZ = -60;
  PieceHeight = -170;
  CameraMinHeight = 15;
  ArtisticBoardX = -1;
  ArtisticBoardY = -160;
  ArtisticBoardZ = -2;
  try {
    CreateStartPieces();
    // Set only after every start piece was made; a failure frees any pieces made so far.
    FPiecesLoaded = true;
  } catch (const std::exception& e) {
    // A model that exists but cannot be read: no half set of pieces.
    FreeAllPieces();
    Dialogs().ShowMessage(e.what());
    return false;
  }
  return true;
}

void TBoardScene::CreateStartPieces() {
  TBitBoards board;
  TGameRights rights;
  ReadFen(START_POSITION_FEN, board, rights);
  int slot = 0;
  // In FEN text order, a8 (square 63) first.
  for (int square = 63; square >= 0; --square) {
    const int code = PieceCodeOnSquare(board, square);
    if (code == EMPTY_SQUARE) continue;
    // Placeholders: the first refresh gives every piece its square.
    PieceSlots[slot++] = CreatePiece(PieceToChar(code));
  }
}

// An empty optional hides both markers. Otherwise each marker stands at height 8 over its square's
// centre.
void TBoardScene::ShowHint(const std::optional<TBoardMove>& move) {
  HintFromMarker->SetVisible(move.has_value());
  HintToMarker->SetVisible(move.has_value());
  if (!move) return;
  HintFromMarker->Position().SetPoint(SquareCentreX(move->From.Col), 8, SquareCentreZ(move->From.Row));
  HintToMarker->Position().SetPoint(SquareCentreX(move->To.Col), 8, SquareCentreZ(move->To.Row));
}

// Every record is hidden and unplaced first, so that FindUnplacedPiece can reuse any of them.
// Parking places are freed too.
void TBoardScene::ShowPosition(const TBitBoards& position) {
  for (auto& piece : PieceSlots) {
    if (!piece) continue;
    piece->Obj->SetVisible(false);
    piece->Row = UNPLACED_ROW;
  }
  ResetCapturedSlots();
  if (!FPiecesLoaded) return;
  // Collects the letter of each square that found no model, e.g. "QQ" when two extra queens had no
  // free slot.
  std::string leftOut;
  for (int row = 1; row <= 8; ++row)
    for (int col = 1; col <= 8; ++col) {
      const TSquare square{row, col};
      char letter = PieceToChar(PieceCodeOnSquare(position, square.Index()));
      if (!PlacePieceOnSquare(letter, square)) leftOut += letter;
    }
  if (!leftOut.empty())
    Dialogs().ShowMessage("The position has more pieces than the board has room for (" +
                          std::to_string(PIECE_SLOT_COUNT) + "); not shown: " + leftOut);
}

// Example: a 'P' on row 8 where the position holds 'Q' is hidden and unplaced, and an unplaced 'Q'
// record is reused or a new model is made. The same letter or an empty square changes nothing, and
// a pawn off the board is ignored.
void TBoardScene::ShowPromotion(TBoardPiece& pawn, const TBitBoards& position) {
  const TSquare square = pawn.Square();
  if (!square.OnBoard()) return;
  char letter = PieceToChar(PieceCodeOnSquare(position, square.Index()));
  if (letter == pawn.Letter || letter == '-') return;
  pawn.Obj->SetVisible(false);
  pawn.Row = UNPLACED_ROW;
  if (!PlacePieceOnSquare(letter, square))
    Dialogs().ShowMessage(std::string("The board has no model left for the new piece ") + letter);
}

bool TBoardScene::BoardPointAt(const TGLSceneBuffer& buffer, int x, int y, TVector& world) const {
  // The ray goes through the pixel's centre, and y is flipped because the buffer counts rows from
  // the bottom. Example: (0, 0) in a 600-pixel-high buffer gives (0.5, 599.5).
  const TVector ray = buffer.PixelToViewRay({float(x) + 0.5f, float(buffer.Height() - y) - 0.5f, 0});
  const TVector surface = AllObjects->LocalPointToWorld({0, BOARD_SURFACE_Y, 0, 1});
  const TVector up = AllObjects->WorldUp();
  // The plane passes through the board's surface point and is normal to AllObjects' up, so it
  // follows the board however the group is turned.
  return IntersectRayPlane(buffer.CameraPosition(), ray, surface, up, &world);
}

// Rounds to the nearest square centre. Example: with SquareSize 30, local x 5 gives (5 + 155) / 30
// + 0.5 ≈ 5.83, floored to column 5, whose centre is at −5.
TSquare TBoardScene::SquareOfBoardPoint(const TVector& world) const {
  const TVector local = AllObjects->WorldPointToLocal(world);
  return {int(std::floor((local.z - SquareCentreZ(0)) / float(SquareSize) + 0.5f)),
          int(std::floor((local.x - SquareCentreX(0)) / float(SquareSize) + 0.5f))};
}

void TBoardScene::PlaceModelOnPoint(TBoardPiece& piece, const TVector& world) {
  const TVector local = AllObjects->WorldPointToLocal(world);
  // Adds the offset between a piece's position and its square's centre: 290 + 155 = 445 in X and
  // −60 + 130 = 70 in Z with the loaded geometry.
  piece.Obj->Position().SetX(local.x + SquareX(0) - SquareCentreX(0));
  piece.Obj->Position().SetZ(local.z + SquareZ(0) - SquareCentreZ(0));
}

void TBoardScene::MoveModelTo(TBoardPiece& piece, const TSquare& square) {
  piece.Obj->Position().SetZ(SquareZ(square.Row));
  piece.Obj->Position().SetX(SquareX(square.Col));
}

void TBoardScene::ResetCapturedSlots() {
  for (int table = 0; table < 2; ++table)
    for (int i = 0; i < CAPTURED_SLOT_COUNT; ++i) CapturedSlot[table][i] = {table == 0 ? 210 : 230, 200 - 15 * i, false};
}

void TBoardScene::ParkPiece(TBoardPiece& piece) {
  // Uppercase letters go to table 1 at X 230. When all 101 places are used, the piece stays where
  // it is.
  auto& table = CapturedSlot[IsLightLetter(piece.Letter) ? 1 : 0];
  for (TCapturedSlot& slot : table) {
    if (slot.Used) continue;
    slot.Used = true;
    piece.Obj->Position().SetX(float(slot.X));
    piece.Obj->Position().SetZ(float(slot.Z));
    return;
  }
}

void TBoardScene::SetEmission(TBoardPiece& piece, TColorValue color) {
  piece.Emission = color;
  ShowEmission(piece);
}

TColorValue TBoardScene::Emission(const TBoardPiece& piece) { return piece.Emission; }

void TBoardScene::ShowEmission(TBoardPiece& piece) {
  TGLFaceProperties& face = piece.Obj->Material().FrontProperties();
  // Any colour other than the highlight is shown directly.
  if (piece.Emission != HIGHLIGHT_EMISSION) {
    face.Emission().SetAsWinColor(piece.Emission);
    return;
  }
  const TVector& diffuse = face.Diffuse().Color();
  // The highlight lifts the diffuse colour by 100/255 ≈ 0.39. Example: a diffuse of (0.5, 0.5,
  // 0.5) gives an emission of about (0.2, 0.2, 0.2).
  face.Emission().SetColor({diffuse.x * HIGHLIGHT_LIFT, diffuse.y * HIGHLIGHT_LIFT, diffuse.z * HIGHLIGHT_LIFT, 1});
}

// ---------------------------------------------------------------------------
// Boards

bool TBoardScene::ArtisticBoardFilesPresent() {
  std::error_code error;
  if (!fs::is_directory(FFolders.Models, error)) {
    Dialogs().ShowMessage(FFolders.Models + MODELS_NOT_FOUND_TEXT);
    return false;
  }
  // Only the artistic board's own models fit it.
  const std::pair<const char*, std::uintmax_t> halves[] = {{"scacchierabianco.3ds", 775121},
                                                           {"scacchieranero.3ds", 769213}};
  for (const auto& [name, size] : halves) {
    const std::string path = FFolders.Models + name;
    // A half must be readable and exactly its listed size; a size mismatch or a size-read error is
    // reported the same way as a missing file.
    if (Readable(path) && fs::file_size(path, error) == size && !error) continue;
    Report3dsNotFound();
    return false;
  }
  return true;
}

bool TBoardScene::BuildArtisticBoard() {
  // Existing halves go first, so a rebuild never leaves two sets. On failure, any half already
  // added is removed.
  FreeArtisticBoard();
  try {
    const std::pair<TActor**, const char*> halves[] = {{&LightBoardMesh, "scacchierabianco.3ds"},
                                                       {&DarkBoardMesh, "scacchieranero.3ds"}};
    for (auto [half, name] : halves) {
      auto model = std::make_unique<TActor>(nullptr);
      // Loaded before it joins the scene: a refused model leaves nothing behind.
      model->LoadFromFile(FFolders.Models + name);
      // It has no frames and never changes shape: drawn from a list made once.
      model->SetObjectStyle(model->ObjectStyle() & ~StyleBit(TGLObjectStyle::DirectDraw));
      model->SetRollAngle(270);
      model->SetPitchAngle(90);
      model->Position().SetY(float(ArtisticBoardY));
      model->Position().SetX(float(ArtisticBoardX));
      model->Position().SetZ(float(ArtisticBoardZ));
      // A picture given to a half shades with the light, as on the pieces.
      model->Material().Texture().SetTextureMode(tmModulate);
      *half = &AllObjects->AddChild(std::move(model));
    }
  } catch (const std::exception& e) {
    FreeArtisticBoard();
    Dialogs().ShowMessage(e.what());
    return false;
  }
  // The colours are set only once both halves are loaded.
  SetColour(DarkBoardMesh->Material().FrontProperties().Diffuse(), 1, 1, 1);
  SetColour(LightBoardMesh->Material().FrontProperties().Diffuse(), 0, 0, 0);
  return true;
}

void TBoardScene::FreeArtisticBoard() {
  for (TActor** half : {&DarkBoardMesh, &LightBoardMesh}) {
    // The pointer is nulled even when it was already null, so repeated calls do nothing more.
    if (*half) AllObjects->Remove(**half, false);
    *half = nullptr;
  }
}

// Always returns true.
bool TBoardScene::ShowClassicBoard() {
  DropMarker->SetVisible(false);
  ClassicBoard->SetVisible(true);
  FreeArtisticBoard();
  PlaceClassicBoard();
  return true;
}

// SetClassicBoardPicture places and scales the board differently, so the placement set by the
// later of the two calls is the one that stays.
void TBoardScene::PlaceClassicBoard() {
  ClassicBoard->Position().SetZ(-160);
  ClassicBoard->Position().SetX(145);
  ClassicBoard->Position().SetY(-25);
  ClassicBoard->Scale().SetX(330);
  ClassicBoard->Scale().SetY(330);
}

void TBoardScene::SetClassicBoardPicture(int n) {
  // Any other n keeps the last chosen path. With no picture ever chosen, the path is empty and no
  // load is tried.
  if (n >= 1 && n <= 5) FClassicPicture = FFolders.App + "/res/boards/classic" + std::to_string(n) + ".bmp";
  if (!FClassicPicture.empty()) {
    try {
      ClassicBoard->Material().Texture().Image().LoadFromFile(FClassicPicture);
    } catch (const std::exception& e) {
      // A failed load is reported, and the placement below still happens.
      Dialogs().ShowMessage(e.what());
    }
  }
  ClassicBoard->Position().SetX(100);
  ClassicBoard->Position().SetZ(-115);
  ClassicBoard->Scale().SetX(240);
  ClassicBoard->Scale().SetY(240);
}

void TBoardScene::Report3dsNotFound() { Dialogs().ShowMessage(MODEL_FILE_NOT_FOUND_TEXT); }
