#include <chrono>

#include "addToRunTimeSelectionTable.H"
#include "fsiVaneMotion.H"
#include "fvMesh.H"
#include "labelIOList.H"
#include "volFields.H"
#include "volPointInterpolation.H"
#include "wallPolyPatch.H"
#include "wordRes.H"

namespace Foam {

defineTypeNameAndDebug(fsiVaneMotion, 0);
addToRunTimeSelectionTable(motionSolver, fsiVaneMotion, dictionary);

namespace {

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const double kNone = -1e300;

// The plug-in's vertex IDs: the undecomposed mesh's point index + 1, so that a point on a processor
// boundary has one ID on every processor.
std::vector<unsigned long> vertexIds(const polyMesh& mesh) {
  std::vector<unsigned long> ids(mesh.nPoints());
  if (Pstream::parRun()) {
    labelIOList addressing(IOobject("pointProcAddressing", mesh.facesInstance(), polyMesh::meshSubDir, mesh,
                                    IOobject::MUST_READ, IOobject::NO_WRITE, false));
    if (addressing.size() != mesh.nPoints())
      FatalErrorInFunction << "pointProcAddressing has " << addressing.size() << " entries for "
                           << mesh.nPoints() << " points" << exit(FatalError);
    forAll(addressing, i) ids[i] = static_cast<unsigned long>(addressing[i]) + 1;
  } else {
    for (label i = 0; i < mesh.nPoints(); ++i) ids[i] = static_cast<unsigned long>(i) + 1;
  }
  return ids;
}

}  // namespace

fsiVaneMotion::fsiVaneMotion(const polyMesh& mesh, const IOdictionary& dict)
    : points0MotionSolver(mesh, dict, typeName),
      field_(coeffDict().lookupOrDefault<word>("field", "p")),
      current_(points0()) {
  const dictionary& coeffs = coeffDict();
  if (coeffs.readIfPresent("linearField", linear_) && linear_.size() != 4)
    FatalIOErrorInFunction(coeffs) << "linearField needs (reference gx gy gz), got " << linear_.size()
                                   << " values" << exit(FatalIOError);
  const Time& time = mesh.time();
  const fileName root = time.rootPath() / time.globalCaseName();

  fsiFoam::DriverSetup setup;
  setup.plugin = coeffs.lookupOrDefault<fileName>("plugin", fileName::null);
  setup.caseRoot = root;
  setup.rank = Pstream::myProcNo();
  setup.timeStep = time.deltaTValue();
  setup.steps =
      static_cast<long>(std::llround((time.endTime().value() - time.startTime().value()) / setup.timeStep));
  setup.field = field_;
  setup.ids = vertexIds(mesh);
  setup.points.reserve(points0().size());
  for (const point& p : points0()) setup.points.push_back({p.x(), p.y(), p.z()});

  wordList listed;
  if (!coeffs.readIfPresent("patches", listed)) {
    DynamicList<word> walls;
    for (const polyPatch& pp : mesh.boundaryMesh())
      if (isA<wallPolyPatch>(pp)) walls.append(pp.name());
    listed = walls;
  }
  wordRes movingRe(1), rotating(1);
  movingRe[0] = wordRe("vane.*", wordRe::REGEX);
  rotating[0] = wordRe("rotor", wordRe::LITERAL);
  coeffs.readIfPresent("movingPatches", movingRe);
  coeffs.readIfPresent("rotatingPatches", rotating);
  for (const word& name : listed) {
    const label index = mesh.boundaryMesh().findPatchID(name);
    if (index < 0) FatalErrorInFunction << "no patch " << name << " in the mesh" << exit(FatalError);
    const polyPatch& pp = mesh.boundaryMesh()[index];
    fsiFoam::DriverPatch patch;
    patch.name = name;
    patch.motion = movingRe.match(name) ? "vanes" : rotating.match(name) ? "rotor" : "static";
    forAll(pp, f) {
      const face& fc = mesh.faces()[pp.start() + f];
      std::vector<long> points(fc.begin(), fc.end());
      patch.faces.push_back(std::move(points));
    }
    setup.patches.push_back(std::move(patch));
  }

  setup.combineMax = [](std::vector<double>& values) {
    List<scalar> all(label(values.size()));
    forAll(all, i) all[i] = values[i];
    Pstream::listCombineGather(all, maxEqOp<scalar>());
    Pstream::listCombineScatter(all);
    forAll(all, i) values[i] = all[i];
  };

  try {
    driver_ = std::make_unique<fsiFoam::VaneDriver>(setup);
    const fileName table = coeffs.lookupOrDefault<fileName>("pointMotions", fsiFoam::kPointMotionTable);
    motion_ = fsiFoam::meshMotion(*driver_, table);
    if (table == fsiFoam::kNoPointMotions)
      Info << "fsiVaneMotion: pointMotions " << table << ": only the plug-in's points move" << nl;
    else
      Info << "fsiVaneMotion: the mesh follows " << table << nl;
  } catch (const std::exception& e) {
    FatalErrorInFunction << e.what() << exit(FatalError);
  }

  // Where the mesh was built, from every processor's vanes together.
  List<scalar> reach(fsiFoam::kVanes), push(fsiFoam::kVanes);
  for (int k = 0; k < fsiFoam::kVanes; ++k) {
    reach[k] = driver_->reach()[k];
    push[k] = reach[k] == kNone ? kNone : driver_->startPush()[k];
  }
  Pstream::listCombineGather(reach, maxEqOp<scalar>());
  Pstream::listCombineScatter(reach);
  Pstream::listCombineGather(push, maxEqOp<scalar>());
  Pstream::listCombineScatter(push);
  std::array<double, fsiFoam::kVanes> r{}, s{};
  for (int k = 0; k < fsiFoam::kVanes; ++k) {
    r[k] = reach[k];
    s[k] = push[k] == kNone ? 0.0 : push[k];
  }
  const fsiFoam::StartPosition start = fsiFoam::VaneDriver::startOf(r, s);
  driver_->setStart(start);
  if (!linear_.empty())
    Info << "fsiVaneMotion: the load is the linear field " << linear_[0] << " + (" << linear_[1] << " "
         << linear_[2] << " " << linear_[3] << ") . x at the registration positions" << nl;
  Info << "fsiVaneMotion: " << setup.patches.size() << " patches registered on " << Pstream::nProcs()
       << " processor(s); the mesh is at "
       << (start == fsiFoam::StartPosition::TimeZero
               ? "its time-0 position (vane tips at the stator less the clearance): the plug-in's time-0 "
                 "push is taken out"
               : "the plug-in's reference position (vane tips at the reference radius)")
       << endl;
  lastSolve_ = wallSeconds();
}

fsiVaneMotion::~fsiVaneMotion() = default;

tmp<pointField> fsiVaneMotion::curPoints() const {
  return tmp<pointField>(new pointField(current_));
}

std::vector<double> fsiVaneMotion::loads() const {
  std::vector<double> values(mesh().nPoints(), 0.0);
  if (!linear_.empty()) {
    // The plug-in integrates over the registration geometry, so the field is evaluated there too.
    const pointField& x0 = points0();
    forAll(x0, i) values[i] =
        linear_[0] + linear_[1] * x0[i].x() + linear_[2] * x0[i].y() + linear_[3] * x0[i].z();
    return values;
  }
  const fvMesh* fv = dynamic_cast<const fvMesh*>(&mesh());
  if (fv && fv->foundObject<volScalarField>(field_)) {
    const volScalarField& f = fv->lookupObject<volScalarField>(field_);
    const tmp<pointScalarField> tp = volPointInterpolation::New(*fv).interpolate(f);
    const pointScalarField& pf = tp();
    forAll(pf, i) values[i] = pf[i];
  }
  return values;
}

void fsiVaneMotion::solve() {
  const double time = mesh().time().value();
  std::array<fsiFoam::PushCandidate, fsiFoam::kVanes> candidates;
  try {
    driver_->setLoads(loads());
    candidates = driver_->move(time);
  } catch (const std::exception& e) {
    FatalErrorInFunction << e.what() << exit(FatalError);
  }
  // One push per vane on every processor: the one measured at the vane's smallest vertex ID.
  List<scalar> id(fsiFoam::kVanes), push(fsiFoam::kVanes);
  for (int k = 0; k < fsiFoam::kVanes; ++k) id[k] = candidates[k].id == 0 ? GREAT : scalar(candidates[k].id);
  Pstream::listCombineGather(id, minEqOp<scalar>());
  Pstream::listCombineScatter(id);
  for (int k = 0; k < fsiFoam::kVanes; ++k)
    push[k] = candidates[k].id != 0 && scalar(candidates[k].id) == id[k] ? candidates[k].push : -GREAT;
  Pstream::listCombineGather(push, maxEqOp<scalar>());
  Pstream::listCombineScatter(push);
  std::array<double, fsiFoam::kVanes> pushes{};
  for (int k = 0; k < fsiFoam::kVanes; ++k) pushes[k] = push[k] == -GREAT ? 0.0 : push[k];

  const std::vector<fsiFoam::Point> moved = driver_->positions(time, pushes, *motion_);
  forAll(current_, i) current_[i] = point(moved[i][0], moved[i][1], moved[i][2]);

  const double now = wallSeconds();
  const double plugin = returnReduce(driver_->takePluginSeconds(), maxOp<scalar>());
  const double step = returnReduce(now - lastSolve_, maxOp<scalar>());
  lastSolve_ = now;
  Info << "fsiVaneMotion: time " << time << " pushes (";
  for (int k = 0; k < fsiFoam::kVanes; ++k) Info << (k ? " " : "") << pushes[k];
  Info << "); plug-in " << plugin << " s of the step's " << step << " s ("
       << (step > 0 ? 100.0 * plugin / step : 0.0) << " %)" << endl;
}

}  // namespace Foam
