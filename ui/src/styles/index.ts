// Importing this module adds the page's stylesheet; the page's entry imports it once.
import './app.css';
