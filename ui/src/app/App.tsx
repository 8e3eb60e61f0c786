export function App() {
  return <main className="app" data-testid="app-root">Quorvane</main>;
}
