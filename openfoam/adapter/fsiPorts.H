// The stator of a generated compressor with its suction and discharge ports: boundary conditions for the
// one stator patch whose faces open by the share of them that lies in a port's window at their current
// place (Ports.h). Where a face is wall, each is what the stator's wall is; where it is open, what a port
// is: at suction the total pressure and temperature of the gas drawn in, at discharge the static pressure
// it is delivered against (and the temperature of gas that flows back).
//
//   stator
//   {
//       type            fsiPortPressure;     // p; fsiPortVelocity for U, fsiPortTemperature for T
//       suction         (30 150);            // degrees, counter-clockwise from the first to the second
//       discharge       (210 330);
//       suctionPressure 1e5;                 // total (fsiPortPressure)
//       dischargePressure 2e5;               // static (fsiPortPressure)
//       rampTime        0.02;                // s: from suctionPressure up to it (fsiPortPressure)
//       suctionTemperature 300;              // total (fsiPortTemperature)
//       dischargeTemperature 366;            // of gas flowing back in (fsiPortTemperature)
//       value           uniform 1e5;
//   }
//
// A face straddling a window's edge is open by its share: the mixed condition's value fraction.
#ifndef fsiPorts_H
#define fsiPorts_H

#include "mixedFvPatchFields.H"
#include "openfoam/adapter/Ports.h"

namespace Foam {

// The windows of a port condition's dictionary, and each face's open shares at the mesh's current place.
struct fsiPortWindows {
  fsiFoam::PortWindow suction, discharge;

  fsiPortWindows() = default;
  explicit fsiPortWindows(const dictionary& dict);
  void write(Ostream& os) const;
  // Per face of the patch: its share in the suction window and in the discharge window.
  void shares(const fvPatch& patch, scalarField& suctionShare, scalarField& dischargeShare) const;
};

#define FSI_PORT_CONSTRUCTORS(Class, Type)                                                    \
  Class(const fvPatch& p, const DimensionedField<Type, volMesh>& iF);                         \
  Class(const fvPatch& p, const DimensionedField<Type, volMesh>& iF, const dictionary& dict); \
  Class(const Class& ptf, const fvPatch& p, const DimensionedField<Type, volMesh>& iF,        \
        const fvPatchFieldMapper& mapper);                                                    \
  Class(const Class& ptf);                                                                    \
  Class(const Class& ptf, const DimensionedField<Type, volMesh>& iF);                         \
  tmp<fvPatchField<Type>> clone() const override {                                            \
    return tmp<fvPatchField<Type>>(new Class(*this));                                         \
  }                                                                                           \
  tmp<fvPatchField<Type>> clone(const DimensionedField<Type, volMesh>& iF) const override {   \
    return tmp<fvPatchField<Type>>(new Class(*this, iF));                                     \
  }

class fsiPortPressureFvPatchScalarField : public mixedFvPatchScalarField {
 public:
  TypeName("fsiPortPressure");
  FSI_PORT_CONSTRUCTORS(fsiPortPressureFvPatchScalarField, scalar)

  const fsiPortWindows& windows() const { return windows_; }
  void updateCoeffs() override;
  void write(Ostream& os) const override;

 private:
  fsiPortWindows windows_;
  scalar suctionPressure_ = 0.0;    // total
  scalar dischargePressure_ = 0.0;  // static
  scalar rampTime_ = 0.0;           // from the suction pressure up to the discharge's, from time 0
};

class fsiPortVelocityFvPatchVectorField : public mixedFvPatchVectorField {
 public:
  TypeName("fsiPortVelocity");
  FSI_PORT_CONSTRUCTORS(fsiPortVelocityFvPatchVectorField, vector)

  void updateCoeffs() override;
  void write(Ostream& os) const override;

 private:
  fsiPortWindows windows_;
};

class fsiPortTemperatureFvPatchScalarField : public mixedFvPatchScalarField {
 public:
  TypeName("fsiPortTemperature");
  FSI_PORT_CONSTRUCTORS(fsiPortTemperatureFvPatchScalarField, scalar)

  void updateCoeffs() override;
  void write(Ostream& os) const override;

 private:
  fsiPortWindows windows_;
  scalar suctionTemperature_ = 0.0;
  scalar dischargeTemperature_ = 0.0;
};

#undef FSI_PORT_CONSTRUCTORS

}  // namespace Foam

#endif
