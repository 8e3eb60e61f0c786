import { useState } from 'react';
import { command } from '../bridge';
import { ModalFrame } from '../overlays';
import { useStore, useTranslate } from '../store';
import { ConnectStep, HooksStep, TourStep, WelcomeStep, type ConnectActions } from './steps';
import './onboarding.css';

const STEPS = 4;
const LAST = STEPS - 1;
const CONNECT_STEP = 1;
const IMPORT_DONE_TOAST_MS = 4000;
const IMPORT_FAIL_TOAST_MS = 6000;

/** The first-start wizard; shown while the store's `onboardOpen` is true, from step 0 each time. */
export function Onboarding() {
  const t = useTranslate();
  const [step, setStep] = useState(0);
  const st = () => useStore.getState();
  const close = () => st().toggleOnboard(false);

  const actions: ConnectActions = {
    addServer: () => {
      close();
      st().openEditor(null);
    },
    importSsh: async () => {
      try {
        const n = Number(await command('import_ssh_config', {}));
        await st().loadConfig();
        st().showToast(t('ssh.imported', { n: String(n) }), IMPORT_DONE_TOAST_MS, 'success');
        // Nothing imported: the user still has to choose how to connect.
        if (n > 0) setStep((s) => (s === CONNECT_STEP ? s + 1 : s));
      } catch (e) {
        st().showToast(e instanceof Error ? e.message : String(e), IMPORT_FAIL_TOAST_MS, 'warn');
      }
    },
    localShell: () => {
      close();
      st().openShellTab();
    },
  };

  return (
    <ModalFrame onClose={close}>
      <div className="modal onboard">
        <button type="button" className="ob-skip" onClick={close}>
          {t('onboard.skip')}
        </button>
        {step === 0 && <WelcomeStep t={t} />}
        {step === 1 && <ConnectStep t={t} actions={actions} />}
        {step === 2 && <HooksStep t={t} />}
        {step === 3 && <TourStep t={t} />}
        <div className="ob-nav">
          <div className="ob-dots">
            {Array.from({ length: STEPS }, (_, i) => (
              <span key={i} className={i === step ? 'on' : undefined} />
            ))}
          </div>
          {step > 0 && (
            <button type="button" className="btn ob-back" onClick={() => setStep(step - 1)}>
              {t('onboard.back')}
            </button>
          )}
          {step < LAST ? (
            <button type="button" className="btn primary ob-next" onClick={() => setStep(step + 1)}>
              {t('onboard.next')}
            </button>
          ) : (
            <button type="button" className="btn primary ob-done" onClick={close}>
              {t('onboard.done')}
            </button>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}
