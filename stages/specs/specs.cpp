#include "stages/specs/specs.h"

CSpecs::CSpecs(SStageHandle* handle) : CStageBase(handle), m_Inputs(kSlots)
{
    m_Extract.m_out = &m_sField;
    m_Extract.m_wantText = true;
}

DUCTORA_PLUGIN(CSpecs, CSpecsApp)
