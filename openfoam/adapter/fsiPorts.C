#include "addToRunTimeSelectionTable.H"
#include "fsiPorts.H"
#include "fvcMeshPhi.H"
#include "surfaceFields.H"
#include "volFields.H"

namespace Foam {

namespace {

fsiFoam::PortWindow windowOf(const dictionary& dict, const word& name) {
  const List<scalar> arc(dict.lookup(name));
  if (arc.size() != 2)
    FatalIOErrorInFunction(dict) << name << " needs (from to) in degrees, got " << arc.size() << " values"
                                 << exit(FatalIOError);
  fsiFoam::PortWindow w;
  w.fromDegrees = arc[0];
  w.toDegrees = arc[1];
  return w;
}

void writeWindow(Ostream& os, const word& name, const fsiFoam::PortWindow& w) {
  os.writeKeyword(name) << "(" << w.fromDegrees << " " << w.toDegrees << ")" << token::END_STATEMENT << nl;
}

// The field's value from the dictionary, or the cells' next to the patch.
template <class Type>
void startValue(fvPatchField<Type>& f, const dictionary& dict) {
  if (dict.found("value"))
    f.fvPatchField<Type>::operator=(Field<Type>("value", dict, f.size()));
  else
    f.fvPatchField<Type>::operator=(f.patchInternalField());
}

}  // namespace

fsiPortWindows::fsiPortWindows(const dictionary& dict)
    : suction(windowOf(dict, "suction")), discharge(windowOf(dict, "discharge")) {}

void fsiPortWindows::write(Ostream& os) const {
  writeWindow(os, "suction", suction);
  writeWindow(os, "discharge", discharge);
}

void fsiPortWindows::shares(const fvPatch& patch, scalarField& suctionShare,
                            scalarField& dischargeShare) const {
  const polyPatch& pp = patch.patch();
  // The patch's faces as they lie now: the geometry is renewed with every mesh motion.
  const pointField& points = pp.localPoints();
  const faceList& faces = pp.localFaces();
  suctionShare.setSize(faces.size());
  dischargeShare.setSize(faces.size());
  std::vector<double> angles;
  forAll(faces, f) {
    angles.clear();
    for (const label p : faces[f]) angles.push_back(std::atan2(points[p].y(), points[p].x()));
    double from = 0.0, span = 0.0;
    fsiFoam::faceArc(angles, from, span);
    suctionShare[f] = suction.shareOf(from, span);
    dischargeShare[f] = discharge.shareOf(from, span);
  }
}

// Every port condition: constructed as a mixed condition with its own entries copied or read.
#define FSI_PORT_DEFINE_CONSTRUCTORS(Class, Type, ReadEntries, CopyEntries)                         \
  Class::Class(const fvPatch& p, const DimensionedField<Type, volMesh>& iF)                         \
      : mixedFvPatchField<Type>(p, iF) {                                                            \
    refValue() = Zero;                                                                              \
    refGrad() = Zero;                                                                               \
    valueFraction() = 0.0;                                                                          \
  }                                                                                                 \
  Class::Class(const fvPatch& p, const DimensionedField<Type, volMesh>& iF, const dictionary& dict) \
      : mixedFvPatchField<Type>(p, iF), windows_(dict) {                                            \
    ReadEntries;                                                                                    \
    startValue(*this, dict);                                                                        \
    refValue() = *this;                                                                             \
    refGrad() = Zero;                                                                               \
    valueFraction() = 0.0;                                                                          \
  }                                                                                                 \
  Class::Class(const Class& ptf, const fvPatch& p, const DimensionedField<Type, volMesh>& iF,       \
               const fvPatchFieldMapper& mapper)                                                    \
      : mixedFvPatchField<Type>(ptf, p, iF, mapper), windows_(ptf.windows_) {                       \
    CopyEntries;                                                                                    \
  }                                                                                                 \
  Class::Class(const Class& ptf) : mixedFvPatchField<Type>(ptf), windows_(ptf.windows_) {           \
    CopyEntries;                                                                                    \
  }                                                                                                 \
  Class::Class(const Class& ptf, const DimensionedField<Type, volMesh>& iF)                         \
      : mixedFvPatchField<Type>(ptf, iF), windows_(ptf.windows_) {                                  \
    CopyEntries;                                                                                    \
  }

FSI_PORT_DEFINE_CONSTRUCTORS(fsiPortPressureFvPatchScalarField, scalar,
                             (suctionPressure_ = readScalar(dict.lookup("suctionPressure")),
                              dischargePressure_ = readScalar(dict.lookup("dischargePressure")),
                              rampTime_ = dict.lookupOrDefault<scalar>("rampTime", 0)),
                             (suctionPressure_ = ptf.suctionPressure_,
                              dischargePressure_ = ptf.dischargePressure_, rampTime_ = ptf.rampTime_))
FSI_PORT_DEFINE_CONSTRUCTORS(fsiPortVelocityFvPatchVectorField, vector, (void)0, (void)0)
FSI_PORT_DEFINE_CONSTRUCTORS(fsiPortTemperatureFvPatchScalarField, scalar,
                             (suctionTemperature_ = readScalar(dict.lookup("suctionTemperature")),
                              dischargeTemperature_ = readScalar(dict.lookup("dischargeTemperature"))),
                             (suctionTemperature_ = ptf.suctionTemperature_,
                              dischargeTemperature_ = ptf.dischargeTemperature_))

#undef FSI_PORT_DEFINE_CONSTRUCTORS

void fsiPortPressureFvPatchScalarField::updateCoeffs() {
  if (updated()) return;
  scalarField suction, discharge;
  windows_.shares(patch(), suction, discharge);
  const scalarField& phi = patch().lookupPatchField<surfaceScalarField, scalar>("phi");
  const fvPatchVectorField& U = patch().lookupPatchField<volVectorField, vector>("U");
  const objectRegistry& db = this->db();
  const bool compressible = db.foundObject<volScalarField>("rho");
  const scalar t = this->db().time().value();
  const scalar delivery = suctionPressure_ + (dischargePressure_ - suctionPressure_) *
                                                 (rampTime_ > 0 ? min(scalar(1), t / rampTime_) : 1);
  forAll(*this, f) {
    const scalar open = min(scalar(1), suction[f] + discharge[f]);
    valueFraction()[f] = open;
    if (open <= 0) continue;
    // Gas drawn in at suction arrives with its total pressure less what it gains in speed.
    scalar drawn = suctionPressure_;
    if (phi[f] < 0) {
      const scalar rho =
          compressible ? patch().lookupPatchField<volScalarField, scalar>("rho")[f] : scalar(1);
      drawn -= 0.5 * rho * magSqr(U[f]);
    }
    refValue()[f] = (suction[f] * drawn + discharge[f] * delivery) / (suction[f] + discharge[f]);
  }
  refGrad() = 0.0;
  mixedFvPatchScalarField::updateCoeffs();
}

void fsiPortPressureFvPatchScalarField::write(Ostream& os) const {
  fvPatchScalarField::write(os);
  windows_.write(os);
  os.writeEntry("suctionPressure", suctionPressure_);
  os.writeEntry("dischargePressure", dischargePressure_);
  os.writeEntry("rampTime", rampTime_);
  writeEntry("value", os);
}

void fsiPortVelocityFvPatchVectorField::updateCoeffs() {
  if (updated()) return;
  scalarField suction, discharge;
  windows_.shares(patch(), suction, discharge);
  // The wall: the stator stands still, and its faces, sliding along the contour, pass no gas (the normal
  // velocity is the faces' own, as on any moving wall).
  const fvMesh& mesh = internalField().mesh();
  const vectorField n(patch().nf());
  scalarField normal(size(), 0.0);
  if (mesh.moving()) {
    const volVectorField& U = static_cast<const volVectorField&>(internalField());
    const scalarField meshPhi(patch().patchField<surfaceScalarField, scalar>(fvc::meshPhi(U)));
    normal = meshPhi / (patch().magSf() + VSMALL);
  }
  refValue() = n * normal;
  // An opening takes the velocity the cells next to it have.
  valueFraction() = 1.0 - min(scalarField(suction + discharge), scalar(1));
  refGrad() = Zero;
  mixedFvPatchVectorField::updateCoeffs();
}

void fsiPortVelocityFvPatchVectorField::write(Ostream& os) const {
  fvPatchVectorField::write(os);
  windows_.write(os);
  writeEntry("value", os);
}

void fsiPortTemperatureFvPatchScalarField::updateCoeffs() {
  if (updated()) return;
  scalarField suction, discharge;
  windows_.shares(patch(), suction, discharge);
  const scalarField& phi = patch().lookupPatchField<surfaceScalarField, scalar>("phi");
  forAll(*this, f) {
    const scalar open = min(scalar(1), suction[f] + discharge[f]);
    // Gas coming in has the port's temperature; gas going out, and the adiabatic wall, the cells'.
    valueFraction()[f] = phi[f] < 0 ? open : 0;
    if (open > 0)
      refValue()[f] = (suction[f] * suctionTemperature_ + discharge[f] * dischargeTemperature_) /
                      (suction[f] + discharge[f]);
  }
  refGrad() = 0.0;
  mixedFvPatchScalarField::updateCoeffs();
}

void fsiPortTemperatureFvPatchScalarField::write(Ostream& os) const {
  fvPatchScalarField::write(os);
  windows_.write(os);
  os.writeEntry("suctionTemperature", suctionTemperature_);
  os.writeEntry("dischargeTemperature", dischargeTemperature_);
  writeEntry("value", os);
}

defineTypeNameAndDebug(fsiPortPressureFvPatchScalarField, 0);
defineTypeNameAndDebug(fsiPortVelocityFvPatchVectorField, 0);
defineTypeNameAndDebug(fsiPortTemperatureFvPatchScalarField, 0);
addToPatchFieldRunTimeSelection(fvPatchScalarField, fsiPortPressureFvPatchScalarField);
addToPatchFieldRunTimeSelection(fvPatchVectorField, fsiPortVelocityFvPatchVectorField);
addToPatchFieldRunTimeSelection(fvPatchScalarField, fsiPortTemperatureFvPatchScalarField);

}  // namespace Foam
