export { closePaneChecked, closeTabChecked, isBusy, pinKeyOf } from './busy';
export { TabBar } from './TabBar';
export {
  activePaneOf,
  aggregateState,
  dotClass,
  isLinked,
  leadTabOf,
  listOrder,
  needsAttention,
  partners,
  waitingCount,
} from './tabState';
