#include <chrono>

#include "PatchLoads.H"
#include "addToRunTimeSelectionTable.H"
#include "fsiPorts.H"
#include "fsiVaneMotion.H"
#include "fvMesh.H"
#include "labelIOList.H"
#include "surfaceFields.H"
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
  root_ = root;
  // The case is at the machine's size and speed; the plug-in moves its own machine. Every position and
  // time crosses between the two here, and nowhere else.
  try {
    frame_ = std::make_unique<fsiFoam::CaseFrame>(root);
  } catch (const std::exception& e) {
    FatalErrorInFunction << e.what() << exit(FatalError);
  }

  fsiFoam::DriverSetup setup;
  setup.plugin = coeffs.lookupOrDefault<fileName>("plugin", fileName::null);
  setup.caseRoot = root;
  setup.rank = Pstream::myProcNo();
  setup.timeStep = frame_->pluginTime(time.deltaTValue());
  setup.steps =
      static_cast<long>(std::llround((time.endTime().value() - time.startTime().value()) / setup.timeStep));
  setup.field = field_;
  setup.ids = vertexIds(mesh);
  setup.points.reserve(points0().size());
  for (const point& p : points0()) setup.points.push_back(frame_->toPlugin({p.x(), p.y(), p.z()}));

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

  // Where the mesh was built, from every processor's vanes together (the driver asks combineMax).
  const fsiFoam::StartPosition start = driver_->start();
  if (!linear_.empty())
    Info << "fsiVaneMotion: the load is the linear field " << linear_[0] << " + (" << linear_[1] << " "
         << linear_[2] << " " << linear_[3] << ") . x at the registration positions" << nl;
  if (!frame_->identity())
    Info << "fsiVaneMotion: the case's machine onto the plug-in's: " << frame_->text() << nl;
  Info << "fsiVaneMotion: " << setup.patches.size() << " patches registered on " << Pstream::nProcs()
       << " processor(s); the mesh is at "
       << (start == fsiFoam::StartPosition::TimeZero
               ? "its time-0 position (vane tips at the stator less the clearance): the plug-in's time-0 "
                 "push is taken out"
               : "the plug-in's reference position (vane tips at the reference radius)")
       << endl;
  lastTime_ = time.value();
  lastPushes_ = gatheredPushes(frame_->pluginTime(lastTime_));
  lastSolve_ = wallSeconds();
}

fsiVaneMotion::~fsiVaneMotion() = default;

std::array<double, fsiFoam::kVanes> fsiVaneMotion::gatheredPushes(double pluginTime) {
  std::array<fsiFoam::PushCandidate, fsiFoam::kVanes> candidates;
  try {
    candidates = driver_->move(pluginTime);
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
  return pushes;
}

// The gas through each port over the step that ended at the mesh's current place: the mass flux out of
// the fluid through the stator's faces, each face's share by the windows it lies in. Zero without ports.
std::array<double, 2> fsiVaneMotion::portFlows() const {
  scalar suction = 0, discharge = 0;
  const fvMesh* fv = dynamic_cast<const fvMesh*>(&mesh());
  if (fv && fv->foundObject<surfaceScalarField>("phi") && fv->foundObject<volScalarField>("p")) {
    const surfaceScalarField& phi = fv->lookupObject<surfaceScalarField>("phi");
    const volScalarField& p = fv->lookupObject<volScalarField>("p");
    forAll(p.boundaryField(), patch) {
      if (!isA<fsiPortPressureFvPatchScalarField>(p.boundaryField()[patch])) continue;
      const auto& ports = refCast<const fsiPortPressureFvPatchScalarField>(p.boundaryField()[patch]);
      scalarField s, d;
      ports.windows().shares(ports.patch(), s, d);
      const scalarField& flux = phi.boundaryField()[patch];
      forAll(flux, f) {
        const scalar open = s[f] + d[f];
        if (open <= 0) continue;
        suction += flux[f] * s[f] / open;
        discharge += flux[f] * d[f] / open;
      }
    }
  }
  reduce(suction, sumOp<scalar>());
  reduce(discharge, sumOp<scalar>());
  return {suction, discharge};
}

// One row of postProcessing/fsiVaneMotion/<start>/motion.dat, on the master: the time, the rotor's turn,
// each vane's push (m) and axis in the case's frame, and the ports' mass flows out of the fluid (kg/s).
void fsiVaneMotion::writeRow(double seconds, const std::array<double, fsiFoam::kVanes>& pushes,
                             const std::array<double, 2>& flows) {
  if (!Pstream::master()) return;
  if (!table_) {
    const Time& time = mesh().time();
    const fileName dir = root_ / "postProcessing" / "fsiVaneMotion" / time.timeName(time.startTime().value());
    mkDir(dir);
    table_ = std::make_unique<std::ofstream>(dir / "motion.dat");
    *table_ << "# time_s rotor_angle_rad";
    for (int k = 0; k < fsiFoam::kVanes; ++k)
      *table_ << " push" << k << "_m axis" << k << "_x axis" << k << "_y";
    *table_ << " suction_out_kg_per_s discharge_out_kg_per_s\n";
    table_->precision(17);
  }
  const double t = frame_->pluginTime(seconds);
  *table_ << seconds << " " << frame_->rotorAngle(t);
  for (int k = 0; k < fsiFoam::kVanes; ++k) {
    const fsiFoam::Vector a = frame_->vaneAxis(k, t);
    *table_ << " " << frame_->metres(pushes[k]) << " " << a[0] << " " << a[1];
  }
  *table_ << " " << flows[0] << " " << flows[1] << "\n";
  table_->flush();
}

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

// A step the flow cannot take stops the run before its first, rather than in the solver's divergence later.
// The fields exist only once the solver has made them, after the mesh: a motion alone (moveMesh) has none,
// and no flow to follow.
void fsiVaneMotion::refuseLongStepsOfFlow() const {
  const fvMesh* fv = dynamic_cast<const fvMesh*>(&mesh());
  const label stator = mesh().boundaryMesh().findPatchID("stator");
  if (!fv || !fv->foundObject<volScalarField>("p") || stator < 0) return;
  std::vector<fsiFoam::Vector> points;
  points.reserve(points0().size());
  for (const point& p : points0()) points.push_back({p.x(), p.y(), p.z()});
  std::vector<std::vector<long>> faces;
  for (const face& f : mesh().boundaryMesh()[stator]) faces.emplace_back(f.begin(), f.end());
  try {
    fsiFoam::refuseLongTimeStep(root_, mesh().time().deltaTValue(), points, faces);
  } catch (const std::exception& e) {
    FatalErrorInFunction << e.what() << exit(FatalError);
  }
}

void fsiVaneMotion::solve() {
  if (!solved_) refuseLongStepsOfFlow();
  solved_ = true;
  const double seconds = mesh().time().value();
  const double time = frame_->pluginTime(seconds);
  // The step that ended where the mesh now stands, before it moves on.
  writeRow(lastTime_, lastPushes_, portFlows());
  std::vector<fsiFoam::PatchIntegral> integrals;
  try {
    integrals = driver_->setLoads(loads());
  } catch (const std::exception& e) {
    FatalErrorInFunction << e.what() << exit(FatalError);
  }
  // The plug-in's integrals beside OpenFOAM's force on the walls as they are before this step's move, both
  // in the case's frame in N.
  fsiLoads::printLoads(mesh(), driver_->patchNames(), integrals, [this](const vector& v) {
    const fsiFoam::Vector n = frame_->newtons({v.x(), v.y(), v.z()});
    return vector(n[0], n[1], n[2]);
  });
  const std::array<double, fsiFoam::kVanes> pushes = gatheredPushes(time);
  lastTime_ = seconds;
  lastPushes_ = pushes;

  const std::vector<fsiFoam::Point> moved = driver_->positions(time, pushes, *motion_);
  forAll(current_, i) {
    const fsiFoam::Point q = frame_->toCase(moved[i]);
    current_[i] = point(q[0], q[1], q[2]);
  }

  const double now = wallSeconds();
  const double plugin = returnReduce(driver_->takePluginSeconds(), maxOp<scalar>());
  const double step = returnReduce(now - lastSolve_, maxOp<scalar>());
  lastSolve_ = now;
  Info << "fsiVaneMotion: time " << seconds << " s, pushes (";
  for (int k = 0; k < fsiFoam::kVanes; ++k) Info << (k ? " " : "") << frame_->metres(pushes[k]);
  Info << ") m; plug-in " << plugin << " s of the step's " << step << " s ("
       << (step > 0 ? 100.0 * plugin / step : 0.0) << " %)" << endl;
}

}  // namespace Foam
